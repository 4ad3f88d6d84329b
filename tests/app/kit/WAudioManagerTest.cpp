/*
 * Drives the audio queue against fake media engines. A shared journal records each delegate report
 * and each completion, and notes whether the completion ran on the main thread. Clips are small
 * files written into the test home. playing finds the newest engine made for a clip and returns it
 * only while it plays. waitFor holds the test clock until the journal has enough lines. The tests
 * cover playing one clip at a time, playAudio dropping the queue, cancel, clips that cannot be
 * loaded or played, downloaded clips with a start block, and a delegate that has gone away.
 */
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/kit/WAudioManager.h"
#include "demo/LoopbackServer.h"
#include "platform/core/File.h"
#include "platform/core/RunLoop.h"
#include "testing/FakeMediaEngine.h"
#include "testing/Fresh.h"

namespace {

// Who was told what, and on which thread completions came.
struct Journal {
    // Guards lines, because completions arrive from the audio thread while the test reads the
    // journal.
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(const std::string& line)
    {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }
    // Returns a copy, so callers can compare it without holding the lock.
    std::vector<std::string> snapshot()
    {
        std::lock_guard lock(mutex);
        return lines;
    }
};

class RecordingDelegate : public media::AudioPlayerDelegate {
public:
    explicit RecordingDelegate(Journal& journal) : journal(journal) {}
    // Records the clip's file name and whether it finished successfully.
    void audioPlayerDidFinishPlaying(media::AudioPlayer& player, bool successfully) override
    {
        journal.add(player.path().filename().string() + (successfully ? " played" : " failed"));
    }
    // Held by reference, because the journal is a fixture member that outlives every delegate made
    // in a test.
    Journal& journal;
};

class WAudioManagerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        engines = lmtest::installFakeMediaEngines();
        for (const char* name : {"a.m4a", "b.m4a", "c.m4a"})
            ASSERT_TRUE(core::File::writeAtomically(home() / name, "sound"));
    }
    std::string clip(const char* name) const { return (home() / name).string(); }
    // A completion that notes its clip and whether it ran on the main thread.
    WAudioManager::Block done(const std::string& name)
    {
        // The name is captured by value, because the block runs long after done has returned.
        return [this, name] { journal.add(name + " done" + (core::RunLoop::isMainThread() ? " on main" : "")); };
    }
    // The newest fake engine of the clip, if it is playing.
    std::shared_ptr<lmtest::FakeMediaEngine> playing(const char* name)
    {
        // Runs the pending main-loop work first, so an engine started by that work can be seen.
        loop().runUntilIdle();
        // Searches from the newest engine, because the same clip can be played again and the older
        // engines stay in the list.
        for (auto it = engines->made.rbegin(); it != engines->made.rend(); ++it)
            if ((*it)->url == clip(name))
                return (*it)->state == media::PlaybackState::Playing ? *it : nullptr;
        return nullptr;
    }
    void waitFor(size_t lines)
    {
        // The count is compared with "at least", so an extra line cannot make the wait hang.
        holdClockUntil([&] { return journal.snapshot().size() >= lines; });
        loop().runUntilIdle();
    }

    std::shared_ptr<lmtest::FakeMediaEngines> engines;
    Journal journal;
};

} // namespace

TEST_F(WAudioManagerTest, ClipsPlayOneAfterAnotherEachCompletingOnTheAudioThread)
{
    auto delegate = std::make_shared<RecordingDelegate>(journal);
    WAudioManager::enqueueAudio(clip("a.m4a"), done("a"), delegate);
    WAudioManager::enqueueAudio(clip("b.m4a"), done("b"), delegate);
    auto a = playing("a.m4a");
    ASSERT_TRUE(a);
    // The second clip has no playing engine while the first one plays.
    EXPECT_FALSE(playing("b.m4a")) << "one at a time";

    a->reportFinished();
    waitFor(2);
    auto b = playing("b.m4a");
    ASSERT_TRUE(b);
    // This clip ends with a playback error. The delegate must report it as failed, and its
    // completion still runs.
    b->reportFinished(media::FinishReason::PlaybackError);
    waitFor(4);
    // For each clip the delegate's report comes before the completion. Neither completion carries
    // "on main", so both ran off the main thread.
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"a.m4a played", "a done", "b.m4a failed", "b done"}));
    // Waits for the queue to empty, so that no operation outlives the test.
    holdClockUntil([] { return WAudioManager::sharedQueue()->operationCount() == 0; });
}

TEST_F(WAudioManagerTest, PlayingDropsWhatWasQueuedAndCancelStopsTheClip)
{
    WAudioManager::enqueueAudio(clip("a.m4a"), done("a"));
    WAudioManager::enqueueAudio(clip("b.m4a"), done("b"));
    auto a = playing("a.m4a");
    ASSERT_TRUE(a);
    // Playing c stops a and throws away b, which was queued behind it.
    WAudioManager::playAudio(clip("c.m4a"), done("c"));
    waitFor(2);
    auto c = playing("c.m4a");
    ASSERT_TRUE(c);
    EXPECT_EQ(a->state, media::PlaybackState::Stopped);
    for (auto& e : engines->made)
        EXPECT_NE(e->url, clip("b.m4a")) << "the dropped clip never plays";

    // Cancelling stops the clip, and the next one queued starts.
    WAudioManager::enqueueAudio(clip("a.m4a"), done("a again"));
    WAudioManager::cancel();
    waitFor(4);
    EXPECT_EQ(c->state, media::PlaybackState::Stopped);
    WAudioManager::enqueueAudio(clip("b.m4a"), done("b again"));
    ASSERT_TRUE(playing("b.m4a"));
    auto lines = journal.snapshot();
    // The order inside each pair is not fixed, so each pair is sorted before comparing: first a
    // and b from the drop, then the cancelled c and the queued a again.
    std::sort(lines.begin(), lines.begin() + 2);
    std::sort(lines.begin() + 2, lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"a done", "b done", "a again done", "c done"}));
}

TEST_F(WAudioManagerTest, AClipThatCannotBeHadEndsAtOnceAndTheNextPlays)
{
    lmdemo::LoopbackServer server;
    server.start();
    server.reply("GET", "cdn", "/clip.mp3", lmdemo::Reply::text("sound", "audio/mpeg"));
    struct Case {
        std::string path;
        bool engineRefuses;
    };
    // Four failures: an empty path, a missing local file, a download that fails, and a downloaded
    // file that the engine refuses.
    const Case cases[] = {
        {"", false},
        {(home() / "missing.m4a").string(), false},
        {server.url("cdn", "/gone.mp3"), false},  // the download fails
        {server.url("cdn", "/clip.mp3"), true},   // downloaded, but nothing plays it
    };
    size_t expected = 0;
    for (const auto& c : cases) {
        engines->refuse = c.engineRefuses;
        WAudioManager::enqueueAudio(c.path, done("bad"));
        // Each bad clip must complete by itself and add one line before a good clip is queued
        // behind it.
        waitFor(++expected);
        engines->refuse = false;
        WAudioManager::enqueueAudio(clip("a.m4a"), done("a"));
        auto a = playing("a.m4a");
        ASSERT_TRUE(a) << c.path;
        a->reportFinished();
        a->state = media::PlaybackState::Stopped; // as the engine leaves it at the end
        waitFor(++expected);
    }
    // Four cases with two lines each give 8.
    EXPECT_EQ(journal.snapshot().size(), 8u);
}
TEST_F(WAudioManagerTest, ADownloadedClipPlaysAndAStartedClipCompletesOnTheMainQueue)
{
    lmdemo::LoopbackServer server;
    server.start();
    server.reply("GET", "cdn", "/clip.mp3", lmdemo::Reply::text("sound", "audio/mpeg"));
    bool started = false;
    // The start block records whether it ran on the main thread.
    WAudioManager::enqueueAudio_start(server.url("cdn", "/clip.mp3"), [&] { started = core::RunLoop::isMainThread(); }, done("remote"));
    holdClockUntil([&] { return engines->last() && engines->last()->state == media::PlaybackState::Playing; });
    EXPECT_TRUE(started) << "the start block runs on the main queue";
    ASSERT_TRUE(engines->last());
    // The engine plays a local copy of the download, and its bytes match the body the server sent.
    auto bytes = core::File::read(engines->last()->url);
    EXPECT_EQ(bytes.value_or(""), "sound");
    engines->last()->reportFinished();
    waitFor(1);
    // The completion of a clip queued with a start block runs on the main thread, while the plain
    // enqueued clips above completed off it.
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"remote done on main"}));
}

TEST_F(WAudioManagerTest, AGoneDelegateIsNotToldAndTheClipStillEnds)
{
    auto delegate = std::make_shared<RecordingDelegate>(journal);
    WAudioManager::enqueueAudio(clip("a.m4a"), done("a"), delegate);
    auto a = playing("a.m4a");
    ASSERT_TRUE(a);
    // This drops the only strong reference before the clip ends. The manager must skip the report,
    // and the completion must still run.
    delegate.reset();
    a->reportFinished();
    waitFor(1);
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"a done"}));
}
