#include <benchmark/benchmark.h>

#include "testing/NetworkFakes.h"

// The main of every benchmark program: nothing a benchmark sends leaves the machine.
int main(int argc, char** argv)
{
    lmtest::useNetworkFakes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
