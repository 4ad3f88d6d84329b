#pragma once

// Shared by the benchmarks that set our transfers against the curl command on the same files.

#include <chrono>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "demo/LoopbackServer.h"

namespace lmbench {

inline double secondsSince(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The curl command's options that send a role's host name to the loopback server.
inline std::string curlConnectTo(const lmdemo::LoopbackServer& server, const std::string& role, bool secure)
{
    return "--connect-to " + server.host(role) + ":" + (secure ? "443" : "80") + ":127.0.0.1:" +
           std::to_string(secure ? server.httpsPort() : server.httpPort()) + " --cacert '" + server.caFile().string() + "'";
}

// Each iteration runs ours, then curl, on the same work (each answers its seconds, or a negative
// number when it failed). The iteration time is ours; the counters compare the two.
template <class Ours, class Curl>
void compareWithCurl(benchmark::State& state, const std::string& ourName, int64_t bytesPerIteration, Ours ours, Curl curl)
{
    double oursTotal = 0, curlTotal = 0;
    for (auto _ : state) {
        const double a = ours();
        const double b = curl();
        if (a < 0 || b < 0) {
            state.SkipWithError("download failed");
            return;
        }
        state.SetIterationTime(a);
        oursTotal += a;
        curlTotal += b;
    }
    const double mb = double(bytesPerIteration) * double(state.iterations()) / (1 << 20);
    state.SetBytesProcessed(bytesPerIteration * int64_t(state.iterations()));
    state.counters[ourName + "_MBps"] = mb / oursTotal;
    state.counters["curl_MBps"] = mb / curlTotal;
    state.counters["ratio_to_curl"] = curlTotal / oursTotal;
}

} // namespace lmbench
