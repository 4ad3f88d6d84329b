#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/Smoke.h"
#include "platform/core/Heap.h"
#include "testing/NetworkFakes.h"

namespace lmbench {

bool smoke()
{
    static const bool on = [] {
        const char* value = std::getenv("LM_BENCH_SMOKE");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return on;
}

} // namespace lmbench

namespace {

// The console's report, remembering whether any benchmark stopped with an error: a benchmark
// that errors fails its program, so a smoke run catches it.
class ErrorNoticingReporter : public benchmark::ConsoleReporter {
public:
    bool failed = false;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            failed = failed || run.error_occurred;
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

// The main of every benchmark program: nothing a benchmark sends leaves the machine, and the heap
// is kept as the client program keeps it.
int main(int argc, char** argv)
{
    core::useCompactHeap();
    lmtest::useNetworkFakes();
    std::vector<char*> args(argv, argv + argc);
    // One iteration, however short; later flags on the command line still win.
    std::string minTime = "--benchmark_min_time=0";
    if (lmbench::smoke())
        args.insert(args.begin() + 1, minTime.data());
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    ErrorNoticingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
