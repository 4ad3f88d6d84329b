// Five lesson downloads at once through the download manager against five curl processes at once
// fetching the same files over loopback (each followed by md5sum when the records carry a digest),
// in one run.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/Classes/Courses/LMDownloadOperation.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "bench/CurlComparison.h"
#include "platform/core/Crypto.h"
#include "platform/core/RunLoop.h"
#include "bench/support/Smoke.h"
#include "testing/Fresh.h"
#include "demo/LoopbackServer.h"

namespace fs = std::filesystem;

namespace {

const size_t kFileSize = lmbench::full<size_t>(64u << 20, 1u << 20);
constexpr int kFiles = 5;

struct Platform {
    fs::path home;
    lmdemo::LoopbackServer server;
    std::string md5[kFiles];

    Platform()
    {
        home = lmtest::freshProcess();
        server.setKeepAlive(true);
        server.start();
        for (int f = 0; f < kFiles; ++f) {
            std::string file(kFileSize, '\0');
            for (size_t i = 0; i < file.size(); i += 512)
                file[i] = char((i >> 9) + size_t(f));
            md5[f] = core::Crypto::md5Hex(file);
            server.serveFile("cdn", path(f), std::move(file));
        }
    }
    ~Platform() { fs::remove_all(home); }

    static std::string path(int f) { return "/lessons/" + std::to_string(f) + ".mp4"; }
};

Platform& platform()
{
    static Platform p;
    return p;
}

// The manager's time for the five, or -1 when one failed.
double downloadThroughManager(int round, bool withMd5)
{
    auto& p = platform();
    auto manager = LMDownloadManager::sharedInstance();
    std::vector<std::shared_ptr<LMDownloadOperation>> ops;
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFiles; ++f) {
        auto record = std::make_shared<LMRecordModel>();
        record->name = "r" + std::to_string(round) + "-" + std::to_string(f) + ".mp4";
        record->downloadUrl = p.server.url("cdn", Platform::path(f));
        record->size = int64_t(kFileSize);
        record->md5 = withMd5 ? p.md5[f] : "";
        ops.push_back(manager->addOperationWithRecordInfo(record, "lesson", "course"));
        if (!ops.back())
            return -1;
    }
    auto ended = [&] {
        for (const auto& op : ops)
            if (!op->completed.get() && !op->failed.get())
                return false;
        return true;
    };
    core::RunLoop::main().runUntil(ended, 300);
    const double t = lmbench::secondsSince(start);
    bool ok = ended();
    for (const auto& op : ops) {
        ok = ok && op->completed.get() && fs::file_size(op->targetPath()) == kFileSize;
        manager->deleteOperation(op);
    }
    return ok ? t : -1;
}

// With md5, each curl is followed by md5sum checking its file against the record's digest, as a
// checked download is only done once its digest is known.
double downloadWithCurlProcesses(bool withMd5)
{
    auto& p = platform();
    const fs::path failed = p.home / "curl-failed";
    std::string command;
    for (int f = 0; f < kFiles; ++f) {
        const fs::path target = p.home / ("curl-" + std::to_string(f) + ".mp4");
        command += "(curl -sf -o '" + target.string() + "' " + lmbench::curlConnectTo(p.server, "cdn", false) + " '" +
                   p.server.url("cdn", Platform::path(f)) + "'";
        if (withMd5)
            command += " && echo '" + p.md5[f] + "  " + target.string() + "' | md5sum -c --quiet -";
        command += ") || touch '" + failed.string() + "' & ";
    }
    command += "wait";
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const double t = lmbench::secondsSince(start);
    std::error_code ec;
    bool ok = rc == 0 && !fs::exists(failed, ec);
    fs::remove(failed, ec);
    for (int f = 0; f < kFiles; ++f) {
        const fs::path target = p.home / ("curl-" + std::to_string(f) + ".mp4");
        ok = ok && fs::file_size(target, ec) == kFileSize;
        fs::remove(target, ec);
    }
    return ok ? t : -1;
}

// Iteration time is the manager's; the counters compare it with the curl processes on the same files
// (with md5, curl then md5sum checking each file, side by side with the manager checking its own).
// range(0): whether the records carry an md5, which the manager checks before a file counts.
void BM_FiveLessonsAgainstCurlProcesses(benchmark::State& state)
{
    const bool withMd5 = state.range(0) != 0;
    int round = 0;
    lmbench::compareWithCurl(
        state, "manager", int64_t(kFileSize) * kFiles, [&] { return downloadThroughManager(round++, withMd5); },
        [withMd5] { return downloadWithCurlProcesses(withMd5); });
}
BENCHMARK(BM_FiveLessonsAgainstCurlProcesses)->ArgName("md5")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(lmbench::full(5, 1));

} // namespace
