/*
 * Tests DownloadOperation against a loopback server that serves generated bytes with injected
 * faults: holding, dropping, ignoring the Range or refusing it. makeDownload builds an operation
 * into home()/Mp4Files/lesson.mp4 with MD5 on, and records progress reports, successes and
 * failures in fixture fields. writeTemp and temp reach the partial file beside the target with a
 * .download suffix. ended turns true at the first completion of either kind. Tests start an
 * operation, hold the clock until a report or the end, then check the file on disk, the digest and
 * the requests the server recorded.
 */
#include <atomic>
#include <fstream>
#include <sstream>

#include "platform/core/Crypto.h"
#include "platform/core/ProcessState.h"
#include "platform/net/DownloadOperation.h"
#include "testing/Fresh.h"
#include "demo/LoopbackServer.h"

using namespace net;
namespace fs = std::filesystem;

namespace {

// The pattern is repeatable and not uniform. i*131 repeats every 256 bytes, and i/4096 adds one
// per 4096-byte block, so blocks differ: i=1 gives 131, while i=4097 gives 132.
std::string makeBytes(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * 131 + i / 4096) & 0xff);
    return s;
}

// Reads the whole file as binary. A missing file gives an empty string, because nothing is
// extracted from the unopened stream.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One progress callback's values. bytes is this chunk, the transfer pair covers the current
// request, and the file pair covers the whole file, including what was already on disk before a
// resume.
struct Report {
    int64_t bytes, transferRead, transferExpected, fileRead, fileExpected;
};

class DownloadOperationTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
        target = home() / "Mp4Files" / "lesson.mp4";
    }

    std::shared_ptr<DownloadOperation> makeDownload(bool resume = true)
    {
        // The Referer header lets the resume test check that request headers carry over into the
        // ranged request.
        auto request = HttpRequest::get(server.url("cdn", "/files/lesson.mp4"));
        request.headers.set("Referer", "http://live.example.test");
        auto op = DownloadOperation::create(request, target, resume);
        op->setComputesMD5(true);
        op->setProgressCallback([this](int64_t b, int64_t tr, int64_t te, int64_t fr, int64_t fe) { reports.push_back({b, tr, te, fr, fe}); });
        op->setCompletion([this](auto&) { ++successes; }, [this](auto&, const Error& e) { failures.push_back(e); });
        return op;
    }

    void writeTemp(const std::string& bytes)
    {
        fs::create_directories(target.parent_path());
        // Seeds the partial file where the operation looks for it, as if an earlier run had
        // stopped there.
        std::ofstream(target.string() + ".download", std::ios::binary) << bytes;
    }
    std::string temp() const { return readFile(target.string() + ".download"); }
    bool ended() const { return successes + failures.size() > 0; }

    lmdemo::LoopbackServer server;
    fs::path target;
    std::vector<Report> reports;
    int successes = 0;
    std::vector<Error> failures;
};

TEST_F(DownloadOperationTest, PausedDownloadResumesWithAByteRangeAndAppends)
{
    // Just over three mebibytes, held after the first mebibyte, so the pause lands at a known
    // offset.
    const std::string file = makeBytes(3 * 1024 * 1024 + 17);
    const size_t firstPart = 1024 * 1024;
    server.serveFile("cdn", "/files/lesson.mp4", file, lmdemo::FileFaults::heldAfter(firstPart));
    auto op = makeDownload();
    op->start();
    // fileExpected already holds the full size while only the first part has arrived.
    holdClockUntil([&] { return !reports.empty() && reports.back().fileRead == int64_t(firstPart); });
    EXPECT_EQ(reports.back().fileExpected, int64_t(file.size()));

    // Pausing keeps the partial file and leaves the target absent until the download completes.
    op->pause();
    EXPECT_TRUE(op->isPaused());
    EXPECT_EQ(temp().size(), firstPart);
    EXPECT_FALSE(fs::exists(target));

    // Serving again without the hold lets the resumed request run to the end.
    server.serveFile("cdn", "/files/lesson.mp4", file);
    reports.clear();
    op->resume();
    holdClockUntil([&] { return ended(); });
    ASSERT_EQ(successes, 1) << (failures.empty() ? "" : failures[0].message);
    EXPECT_TRUE(readFile(target) == file);
    EXPECT_FALSE(fs::exists(target.string() + ".download"));
    EXPECT_EQ(op->md5Hex(), core::Crypto::md5Hex(file)) << "the digest spans both runs";

    const auto sent = server.requests("cdn", "/files/lesson.mp4");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].headers.has("Range"));
    // Resume asks for an open-ended range starting at the partial file's length.
    EXPECT_EQ(sent[1].headers.get("Range"), "bytes=" + std::to_string(firstPart) + "-");
    EXPECT_EQ(sent[1].headers.get("Referer"), "http://live.example.test");
    const Report& last = reports.back();
    // Because reports was cleared before resume, transfer counts and the chunk sum cover only the
    // second request, while file counts cover the whole file.
    EXPECT_EQ(last.transferRead, int64_t(file.size() - firstPart));
    EXPECT_EQ(last.transferExpected, int64_t(file.size() - firstPart));
    EXPECT_EQ(last.fileRead, int64_t(file.size()));
    EXPECT_EQ(last.fileExpected, int64_t(file.size()));
    int64_t sum = 0;
    for (const auto& r : reports)
        sum += r.bytes;
    EXPECT_EQ(sum, int64_t(file.size() - firstPart)) << "chunks add up to the transfer";
}

// A caller that asks for the file again gets a whole second download, from the start and in the
// same operation, with the digest of that download; it is asked after every good transfer.
TEST_F(DownloadOperationTest, AnAgainCheckDownloadsTheWholeFileOnceMoreInTheSameOperation)
{
    // The sizes differ by one byte, so the size check inside the callback tells which download is
    // on disk.
    const std::string first = makeBytes(200000), second = makeBytes(200001);
    std::atomic<int> served = 0;
    // The first request gets first, and every later request gets second.
    server.route("GET", "cdn", "/files/lesson.mp4", [&](const lmdemo::RecordedRequest&) {
        return lmdemo::Reply::text(++served == 1 ? first : second, "video/mp4");
    });
    auto op = makeDownload();
    std::vector<std::string> digests;
    // Called after each good transfer, with that transfer's digest and file in place. Returning
    // true only the first time asks for exactly one more download.
    op->setDownloadAgainCheck([&](const std::shared_ptr<DownloadOperation>& o) {
        digests.push_back(o->md5Hex());
        EXPECT_EQ(fs::file_size(target), digests.size() == 1 ? first.size() : second.size());
        return digests.size() == 1;
    });
    op->start();
    holdClockUntil([&] { return ended(); });
    ASSERT_EQ(successes, 1);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(digests, (std::vector<std::string>{core::Crypto::md5Hex(first), core::Crypto::md5Hex(second)}));
    EXPECT_EQ(op->md5Hex(), core::Crypto::md5Hex(second));
    EXPECT_TRUE(readFile(target) == second);
    const auto sent = server.requests("cdn", "/files/lesson.mp4");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[1].headers.has("Range")) << "the second download starts from nothing";
    EXPECT_EQ(reports.back().fileRead, int64_t(second.size()));
}

TEST_F(DownloadOperationTest, ServerAnswersDecideBetweenAppendRestartAndFailure)
{
    const std::string file = makeBytes(200000);
    const std::string stale(5000, 'z');
    struct Case {
        const char* name;
        lmdemo::FileFaults faults;
        std::string partial;
        bool succeeds;
        long status;
    };
    // Each case seeds a partial file and a server behaviour. A matching range appends. A server
    // that ignores Range restarts from zero, discarding the stale bytes. A 416 fails and leaves
    // the partial untouched. A drop after 70000 bytes keeps the 5000 seeded bytes plus what
    // arrived.
    const Case cases[] = {
        {"a 206 from the partial file's length appends", lmdemo::FileFaults(), file.substr(0, 5000), true, 206},
        {"a 200 starts the file over", lmdemo::FileFaults::ignoringRange(), stale, true, 200},
        {"a 416 fails and touches nothing", lmdemo::FileFaults::unsatisfiable(), stale, false, 416},
        {"a dropped transfer keeps what arrived", lmdemo::FileFaults::droppedAfter(70000), file.substr(0, 5000), false, 206},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        successes = 0;
        failures.clear();
        // Clears any target left by the previous case, so the existence checks speak only for this
        // one.
        fs::remove(target);
        writeTemp(c.partial);
        server.serveFile("cdn", "/files/lesson.mp4", file, c.faults);
        auto op = makeDownload();
        op->start();
        holdClockUntil([&] { return ended(); });
        EXPECT_EQ(successes, c.succeeds ? 1 : 0);
        EXPECT_EQ(op->response().status, c.status);
        if (c.succeeds) {
            EXPECT_TRUE(readFile(target) == file);
            EXPECT_EQ(op->md5Hex(), core::Crypto::md5Hex(file)) << "the digest covers the file on disk, not what was there before";
            continue;
        }
        // A failed download leaves the digest empty.
        EXPECT_EQ(op->md5Hex(), "");
        EXPECT_FALSE(fs::exists(target));
        ASSERT_EQ(failures.size(), 1u);
        if (c.status == 416) {
            EXPECT_EQ(failures[0].code, ErrorCode::BadStatus);
            EXPECT_EQ(temp(), c.partial);
        } else {
            EXPECT_EQ(failures[0].code, ErrorCode::ConnectionLost);
            EXPECT_TRUE(temp() == file.substr(0, 5000 + 70000));
        }
    }
}

TEST_F(DownloadOperationTest, CancelStopsWritingBeforeItReturns)
{
    const std::string file = makeBytes(2 * 1024 * 1024);
    // Held after 512 KiB, so cancel lands mid-transfer at a known point.
    server.serveFile("cdn", "/files/lesson.mp4", file, lmdemo::FileFaults::heldAfter(512 * 1024));
    auto op = makeDownload(false);
    op->start();
    holdClockUntil([&] { return !reports.empty() && reports.back().fileRead == 512 * 1024; });
    op->cancel();
    // The partial size is taken right after cancel returns, and must not grow afterwards.
    const auto atCancel = temp().size();
    server.release(); // the server sends the rest into a transfer that is gone

    holdClockUntil([&] { return ended(); });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].code, ErrorCode::Cancelled);
    EXPECT_TRUE(op->isCancelled() && op->isFinished());
    // Another full exchange with the same server gives stray bytes every chance to land.
    server.serveFile("cdn", "/other", "x");
    // Its completion, whichever way it goes, marks the extra exchange as done.
    auto probe = DownloadOperation::create(HttpRequest::get(server.url("cdn", "/other")), home() / "other", false);
    bool probed = false;
    probe->setCompletion([&](auto&) { probed = true; }, [&](auto&, auto&) { probed = true; });
    probe->start();
    holdClockUntil([&] { return probed; });
    loop().runUntilIdle();
    EXPECT_EQ(temp().size(), atCancel);
    EXPECT_EQ(successes, 0);
    EXPECT_FALSE(fs::exists(target));
}

// A download that stops moving fails after its idle time-out, whether it stopped before the first
// byte or after a few, and keeps what came for a resume.
TEST_F(DownloadOperationTest, AStalledDownloadFailsAfterItsIdleTimeOutWhereverItStopped)
{
    const std::string file = makeBytes(64 * 1024);
    // Stalls once before any byte and once after 40, each time with a new operation, no resume and
    // a 0.3-second idle time-out.
    for (const size_t sent : {size_t(0), size_t(40)}) {
        SCOPED_TRACE(sent);
        server.serveFile("cdn", "/files/lesson.mp4", file, lmdemo::FileFaults::heldAfter(sent));
        failures.clear();
        auto request = HttpRequest::get(server.url("cdn", "/files/lesson.mp4"));
        request.idleTimeout = 0.3;
        auto op = DownloadOperation::create(request, target, false);
        op->setCompletion([this](auto&) { ++successes; }, [this](auto&, const Error& e) { failures.push_back(e); });
        op->start();
        // A watchdog far under the seconds a transfer rate averaged over a window would take.
        holdClockUntil([&] { return ended(); }, 2.5);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].code, ErrorCode::TimedOut);
        // The partial file holds exactly the bytes that arrived before the stall.
        EXPECT_EQ(temp().size(), sent);
        // Releasing the hold and removing the partial file gives the next case a clean start.
        server.release();
        fs::remove(target.string() + ".download");
    }
    EXPECT_EQ(successes, 0);
}

TEST_F(DownloadOperationTest, ADownloadInFlightAtAProcessResetLetsGoOfItself)
{
    server.serveFile("cdn", "/files/lesson.mp4", makeBytes(300000), lmdemo::FileFaults::heldAfter(1000));
    // Only a weak reference outlives the block, so the operation survives the resets only if the
    // loop or process state still holds it.
    std::weak_ptr<DownloadOperation> weak;
    {
        auto op = makeDownload(false);
        op->start();
        holdClockUntil([&] { return !reports.empty() && reports.back().fileRead == 1000; });
        weak = op;
    }
    loop().reset();
    // After the loop and process state are reset, the held transfer must free its operation and
    // make no completion call.
    core::ProcessState::resetAll();
    EXPECT_TRUE(weak.expired()) << "nothing keeps a stopped transfer's operation";
    EXPECT_EQ(successes + failures.size(), 0u) << "nor calls back into the next test";
    server.release();
}

TEST_F(DownloadOperationTest, QueueRunsAtMostItsWidthAndPausedDownloadsGiveWay)
{
    server.serveFile("cdn", "/a", makeBytes(300000), lmdemo::FileFaults::heldAfter(1000));
    server.serveFile("cdn", "/b", makeBytes(1000));
    // With a width of one, a is held after 1000 bytes and keeps the only slot while b waits ready.
    auto queue = OperationQueue::create(1);
    auto a = DownloadOperation::create(HttpRequest::get(server.url("cdn", "/a")), home() / "a", true);
    auto b = DownloadOperation::create(HttpRequest::get(server.url("cdn", "/b")), home() / "b", true);
    bool bDone = false;
    b->setCompletion([&](auto&) { bDone = true; }, nullptr);
    queue->addOperation(a);
    queue->addOperation(b);
    holdClockUntil([&] { return server.requests().size() == 1; });
    loop().runUntilIdle();
    EXPECT_TRUE(a->isExecuting());
    EXPECT_TRUE(b->isReady());

    // Pausing a frees the slot so b runs. Once b finishes, only the paused a is still counted.
    a->pause();
    holdClockUntil([&] { return bDone; });
    EXPECT_EQ(queue->operationCount(), 1u);
    EXPECT_TRUE(a->isPaused());
}

} // namespace
