// Network throughput over loopback: downloads against the curl command fetching the same file, and
// small JSON requests per second.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "bench/CurlComparison.h"
#include "platform/core/Json.h"
#include "platform/core/RunLoop.h"
#include "platform/net/DownloadOperation.h"
#include "platform/net/HttpClient.h"
#include "bench/support/Smoke.h"
#include "testing/Fresh.h"
#include "demo/LoopbackServer.h"

namespace fs = std::filesystem;

namespace {

// The two sizes lmbench::full chooses between: 256u << 20 is 268,435,456 bytes and 1u << 20 is
// 1,048,576. Both downloads check their result against this size.
const size_t kFileSize = lmbench::full<size_t>(256u << 20, 1u << 20);

// One loopback server and one fresh home, shared by both benchmarks in this file through
// platform().
struct Platform {
    fs::path home;
    lmdemo::LoopbackServer server;

    Platform()
    {
        home = lmtest::freshProcess();
        server.setKeepAlive(true);
        server.start();
        // Zero bytes, except the first byte of each 4096-byte page, which holds its page index cut
        // to a char. For example, i = 8192 gives 2, and page 256 wraps back to 0.
        std::string file(kFileSize, '\0');
        for (size_t i = 0; i < file.size(); i += 4096)
            file[i] = char(i >> 12);
        server.serveFile("cdn", "/big.bin", std::move(file), {}, "application/octet-stream");
        // The JSON route that BM_SmallJsonRequests fetches.
        server.reply("GET", "course", "/course/app/index.json", lmdemo::Reply::json({{"data", {{"banners", net::Json::array()}, {"hot", nullptr}}}}));
    }
    ~Platform() { fs::remove_all(home); }
};

Platform& platform()
{
    // A function-local static, so it is built once, on the first call. The file is filled and the
    // server started before any timed run.
    static Platform p;
    return p;
}

double downloadWithClient(const std::string& url, const fs::path& target)
{
    auto op = net::DownloadOperation::create(net::HttpRequest::get(url), target, false);
    bool done = false, ok = false;
    // Only the success handler sets ok. The failure handler ends the wait with ok still false.
    op->setCompletion([&](auto&) { done = ok = true; }, [&](auto&, auto&) { done = true; });
    const auto start = std::chrono::steady_clock::now();
    op->start();
    core::RunLoop::main().runUntil([&] { return done; }, 120);
    const double t = lmbench::secondsSince(start);
    // A download counts only when it succeeded and the file on disk has exactly kFileSize bytes.
    // The file is removed either way.
    const bool whole = ok && fs::file_size(target) == kFileSize;
    fs::remove(target);
    return whole ? t : -1;
}

double downloadWithCurlCommand(const std::string& url, const fs::path& target, bool secure)
{
    auto& p = platform();
    // -s keeps curl quiet and -f makes an HTTP error give a nonzero exit. curlConnectTo points
    // curl at the loopback server for the "cdn" host.
    const std::string command = "curl -sf -o '" + target.string() + "' " + lmbench::curlConnectTo(p.server, "cdn", secure) + " '" + url + "'";
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const double t = lmbench::secondsSince(start);
    std::error_code ec;
    // With the error_code overload, a missing file does not throw. It yields an error value that
    // cannot match kFileSize.
    const bool whole = rc == 0 && fs::file_size(target, ec) == kFileSize;
    fs::remove(target, ec);
    return whole ? t : -1;
}

// Iteration time is the client's; the counters compare it with the curl command on the same file.
void BM_DownloadAgainstCurlCommand(benchmark::State& state)
{
    auto& p = platform();
    // Arg(0) and Arg(1) give plain and TLS runs. The client and curl both use the same choice.
    const bool secure = state.range(0) != 0;
    const std::string url = p.server.url("cdn", "/big.bin", secure);
    // Separate targets, so the two tools never write one file.
    const fs::path ours = p.home / "ours.bin", theirs = p.home / "theirs.bin";
    lmbench::compareWithCurl(
        state, "client", int64_t(kFileSize), [&] { return downloadWithClient(url, ours); },
        [&] { return downloadWithCurlCommand(url, theirs, secure); });
}
BENCHMARK(BM_DownloadAgainstCurlCommand)->ArgName("https")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(lmbench::full(5, 1));

// Small JSON replies, parsed and delivered on the main loop; range(0) requests in flight at once.
void BM_SmallJsonRequests(benchmark::State& state)
{
    auto& p = platform();
    auto client = net::HttpClient::create(p.server.url("course", "/course/app"));
    const int inFlight = int(state.range(0));
    for (auto _ : state) {
        int done = 0;
        // All requests are issued before the loop turns, so inFlight of them are outstanding
        // together.
        for (int i = 0; i < inFlight; ++i)
            client->GET("index.json", {{"client", "iphone"}}, [&](auto&, auto& reply, auto& error) { done += reply && !error; });
        core::RunLoop::main().runUntil([&] { return done == inFlight; }, 30);
        if (done != inFlight) {
            state.SkipWithError("request failed");
            return;
        }
    }
    // Items are iterations times inFlight. For example, 1000 iterations at 16 in flight report
    // 16,000 requests.
    state.SetItemsProcessed(state.iterations() * inFlight);
}
BENCHMARK(BM_SmallJsonRequests)->ArgName("in_flight")->Arg(1)->Arg(16)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
