/*
 * Checks LMPlayBackTimeManager, which counts played media seconds on the test clock at a settable
 * rate and stores a playback position for each address in the app database. The tests use the
 * shared instance, move the clock with advance and read playBackTime or the stored positions. The
 * last test also queries the table through a second database connection.
 */
#include <gtest/gtest.h>
#include "app/Classes/Courses/LMDatabase.h"
#include "app/playback/player/LMPlayBackTimeManager.h"
#include "platform/core/Subscription.h"
#include "testing/Fresh.h"

namespace {

class LMPlayBackTimeManagerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp(); // first: the store opens in the fresh home
        m = LMPlayBackTimeManager::manager();
    }
    std::shared_ptr<LMPlayBackTimeManager> m;
};

TEST_F(LMPlayBackTimeManagerTest, CountsOneMediaSecondPerOneOverRateSeconds)
{
    struct Case {
        float rate;
        double elapsed;
        double counted;
    } cases[] = {{1, 3.0, 3}, {1, 2.99, 2}, {1.5f, 2.01, 3}, {1.5f, 1.99, 2}, {2, 1.0, 2}, {2, 0.49, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.elapsed);
        // stop resets the count to 0 before each case.
        m->stop();
        m->setRate(c.rate);
        m->start();
        advance(c.elapsed);
        EXPECT_EQ(m->playBackTime(), c.counted);
    }
}

TEST_F(LMPlayBackTimeManagerTest, StartPauseStopAndANewRate)
{
    std::vector<double> heard;
    // Subscribing delivers the current value at once, hence the leading 0 in heard.
    auto sub = m->playBackTimeObservable().subscribe([&](double t) { heard.push_back(t); });
    m->setIsPlaying(true);
    m->start();
    m->start(); // one chain, not two
    advance(2);
    EXPECT_EQ(m->playBackTime(), 2);

    m->pause();
    advance(5);
    EXPECT_EQ(m->playBackTime(), 2);
    // pause stops the ticks but leaves isPlaying set; only stop clears it.
    EXPECT_TRUE(m->isPlaying());

    // A new rate waits for the tick already pending.
    m->start();
    advance(0.5);
    m->setRate(2);
    advance(0.5);
    // The tick pending from the restart still lands one second after it at rate 1, giving 3; only
    // the next tick uses rate 2 and comes half a second later, giving 4.
    EXPECT_EQ(m->playBackTime(), 3);
    advance(0.5);
    EXPECT_EQ(m->playBackTime(), 4);

    // Ticks go on while the loop tracks a drag.
    {
        core::RunLoop::ModeScope drag(core::Mode::Tracking);
        advance(1);
    }
    // One second at rate 2 adds two ticks.
    EXPECT_EQ(m->playBackTime(), 6);

    m->stop();
    EXPECT_EQ(heard, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 0}));
    EXPECT_FALSE(m->isPlaying());
    advance(3);
    EXPECT_EQ(m->playBackTime(), 0);
    m->setRate(0); // refused: no tick of infinite length
    m->setRate(-1);
    // Both refused rates leave the last accepted rate, 2.
    EXPECT_EQ(m->rate(), 2);
}

TEST_F(LMPlayBackTimeManagerTest, StoresPositionsPerAddress)
{
    const std::string a = "http://cdn.example.test/v.mp4?lesson=1";
    const std::string b = "http://cdn.example.test/v.mp4?lesson=2";
    EXPECT_EQ(m->readingPlaybackTimeWithUrl(a), 0);
    m->recordingPlaybackTime(40, a); // no row yet: nothing stored
    EXPECT_EQ(m->readingPlaybackTimeWithUrl(a), 0);

    m->initPlaybackTimeWithUrl(a);
    // A second init for the same address adds no row: the query below expects a count of 1.
    m->initPlaybackTimeWithUrl(a);
    m->initPlaybackTimeWithUrl(b);
    struct Case {
        std::string url;
        double stored, read;
        const char* type;
    } cases[] = {{a, 125.7, 125, "real"}, {b, 300, 300, "integer"}, {a, 0.4, 0, "real"}};
    for (const auto& c : cases) {
        m->recordingPlaybackTime(c.stored, c.url);
        EXPECT_EQ(m->readingPlaybackTimeWithUrl(c.url), c.read) << c.stored;
        // A separate connection sees each write, so the value is visible outside the manager's own
        // connection.
        auto other = LMDatabase::open();
        ASSERT_TRUE(other);
        other.value()->inDatabase([&](db::Database& db) {
            auto rows = db.query("select typeof(time) as type, count(*) as n from PlayBackRecordList where url = ?", {c.url});
            ASSERT_TRUE(rows) << rows.error().message;
            EXPECT_EQ(rows.value()[0].text("type"), c.type);
            EXPECT_EQ(rows.value()[0].int64("n"), 1);
        });
    }
}

} // namespace
