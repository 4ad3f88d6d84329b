/*
 * Drives LMMediaPlayer against the fake media engines installed in SetUp, with the test clock
 * moved by advance. Each test creates a player, takes the fake engine it opened from engines, sets
 * that engine's values or makes it report, and checks what the player announced through observe.
 * listen stores each announcement with its clock time since SetUp, so timesOf can check when a key
 * was heard. One test also creates a PZMediaPlayer to check that a finish callback answers only
 * its own player's engine.
 */
#include <cmath>
#include <gtest/gtest.h>
#include "app/playback/player/LMMediaPlayer.h"
#include "app/playback/player/PZMediaPlayer.h"
#include "platform/core/Lifetime.h"
#include "testing/FakeMediaEngine.h"
#include "testing/Fresh.h"

namespace {

// One announcement: the clock time since SetUp in seconds, rounded to milliseconds, then the
// observed key and its value.
struct Heard {
    double at;
    std::string key;
    double value;
};

class LMMediaPlayerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        // Installed before any player is created, so every engine a player opens is a fake kept in
        // engines.
        engines = lmtest::installFakeMediaEngines();
        start = core::now();
    }

    // Records every announcement after the value each subscription gets at once.
    void listen(const std::shared_ptr<LMMediaPlayer>& p, std::initializer_list<const char*> keys)
    {
        for (const char* key : keys)
            lifetime += p->observe(key).skip(1).subscribe([this, key](double v) { heard.push_back({std::round((core::now() - start) * 1000) / 1000, key, v}); });
    }

    std::vector<double> timesOf(const std::string& key) const
    {
        std::vector<double> out;
        for (auto& h : heard)
            if (h.key == key)
                out.push_back(h.at);
        return out;
    }

    std::shared_ptr<lmtest::FakeMediaEngines> engines;
    std::vector<Heard> heard;
    core::Lifetime lifetime;
    double start = 0;
};

TEST_F(LMMediaPlayerTest, AnnouncesTheThreeTimesEverySecondWhateverItsState)
{
    auto player = LMMediaPlayer::create("http://live.example.test/a.m3u8", media::Options::defaults());
    ASSERT_TRUE(player);
    listen(player, {"duration", "playableDuration", "currentPlaybackTime"});
    auto engine = engines->last();
    engine->length = 600;
    engine->buffered = 30;
    engine->position = 12.5;

    // The first announcement comes one second after creation, not at once: nothing at 0.99, then
    // all three keys at 1.00 in this order.
    advance(0.99);
    EXPECT_TRUE(heard.empty());
    advance(0.01);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].key, "duration");
    EXPECT_EQ(heard[0].value, 600);
    EXPECT_EQ(heard[1].key, "playableDuration");
    EXPECT_EQ(heard[1].value, 30);
    EXPECT_EQ(heard[2].key, "currentPlaybackTime");
    EXPECT_EQ(heard[2].value, 12.5);

    player->play();
    player->pause();
    // play and pause do not restart the one-second timer, so the times stay 1, 2 and 3 counted
    // from creation.
    advance(2);
    EXPECT_EQ(timesOf("currentPlaybackTime"), (std::vector<double>{1, 2, 3}));
}

TEST_F(LMMediaPlayerTest, PlaybackStateIsAnnouncedOnEachReportAndAgainAfterPlayAndPause)
{
    auto player = LMMediaPlayer::create("/lessons/a.mp4", media::Options::defaults());
    listen(player, {"playbackState", "loadState"});
    auto engine = engines->last();

    player->play();            // the engine reports Playing at once
    advance(0.1);
    player->play();
    advance(0.5);
    // Each play is announced at once through the engine's report and again 0.3 s later: 0 and 0.1
    // come from the reports, 0.3 and 0.4 from the delayed announcements.
    EXPECT_EQ(timesOf("playbackState"), (std::vector<double>{0, 0.1, 0.3, 0.4}));
    EXPECT_EQ(heard.back().value, 1);

    // Changes the engine makes on its own (buffering ends, an interruption) are announced too.
    engine->reportPlaybackState(media::PlaybackState::Interrupted);
    engine->reportLoadState(media::LoadState::Playable);
    EXPECT_EQ(heard[heard.size() - 2].value, 3);
    EXPECT_EQ(heard.back().key, "loadState");
    EXPECT_EQ(heard.back().value, 1);
}

TEST_F(LMMediaPlayerTest, APausedPlayerDroppedAtOnceLivesUntilItsAnnouncement)
{
    std::weak_ptr<LMMediaPlayer> weak;
    {
        auto player = LMMediaPlayer::create("/lessons/a.mp4", media::Options::defaults());
        weak = player;
        listen(player, {"playbackState"});
        player->pause();
    }
    auto engine = engines->last();
    // The announcement that pause scheduled keeps the player alive after its last pointer is gone;
    // once it fires at 0.3 the player is released.
    EXPECT_FALSE(weak.expired());
    advance(0.3);
    EXPECT_EQ(timesOf("playbackState").back(), 0.3);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(engine->calls.back(), "shutdown"); // a dropped player stops its decoder

    // Without play or pause nothing holds a player: its timer does not.
    weak = LMMediaPlayer::create("/lessons/a.mp4", media::Options::defaults());
    EXPECT_TRUE(weak.expired());
    // Moves the clock through several timer periods after the player is gone.
    advance(5);
}

TEST_F(LMMediaPlayerTest, FinishRunsAtTheEndOfItsOwnPlaybackOnly)
{
    auto player = LMMediaPlayer::create("/lessons/a.mp4", media::Options::defaults());
    auto other = PZMediaPlayer::create("/lessons/b.mp4", media::Options::defaults());
    int finished = 0;
    // made keeps the engines in creation order: made[0] belongs to player, made[1] to other.
    engines->made[0]->reportFinished(); // unset: nothing happens
    player->setFinish([&] { ++finished; });
    engines->made[1]->reportFinished();
    EXPECT_EQ(finished, 0);
    // A finish with an error reason still runs the callback.
    engines->made[0]->reportFinished(media::FinishReason::PlaybackError);
    EXPECT_EQ(finished, 1);
}

TEST_F(LMMediaPlayerTest, AnAddressTheEngineRefusesMakesNoPlayer)
{
    // From here the fake engines refuse every address they are asked to open.
    engines->refuse = true;
    size_t timers = loop().pendingTimerCount();
    EXPECT_FALSE(LMMediaPlayer::create("/lessons/a.mp4", media::Options::defaults()));
    EXPECT_FALSE(PZMediaPlayer::create("/lessons/a.mp4", media::Options::defaults()));
    // A refused create leaves no timer scheduled on the loop.
    EXPECT_EQ(loop().pendingTimerCount(), timers);
    // And the real engine refuses what it may not open.
    media::MediaPlayer::setEngineFactory(nullptr);
    EXPECT_FALSE(LMMediaPlayer::create("ftp://example.test/a.mp4", media::Options::defaults()));
}

} // namespace
