/*
 * Tests AudioPlayer on the virtual clock. A playable file tells its delegate true once it ends,
 * and a file that cannot be played tells it false. A stopped player tells nothing and will not
 * play again. Outcome keeps every delegate call in order, so a test compares the whole list.
 * create refuses a missing path or a folder.
 */
#include <fstream>
#include <gtest/gtest.h>
#include "platform/media/AudioPlayer.h"
#include "testing/Fresh.h"
#include "testing/MediaFiles.h"

namespace {

class Outcome : public media::AudioPlayerDelegate {
public:
    void audioPlayerDidFinishPlaying(media::AudioPlayer&, bool ok) override { results.push_back(ok); }
    std::vector<bool> results;
};

class AudioPlayerTest : public lmtest::Fresh {
protected:
    // Plays on the virtual clock in steps until the delegate hears.
    void playUntilTold(const Outcome& outcome)
    {
        holdClockUntil([&] {
            advance(0.1);
            return !outcome.results.empty();
        }, 30);
    }
};

} // namespace

TEST_F(AudioPlayerTest, PlaysASoundFileToItsEndOrTellsOfAFailure)
{
    auto clip = home() / "tone.mp4";
    ASSERT_TRUE(lmtest::makeVideo(clip, {.seconds = 1, .width = 32, .height = 32}));
    auto notes = home() / "notes.m4a";
    // The sound name lets create succeed, but playing the file fails, so the delegate hears false.
    std::ofstream(notes) << "not a sound\n";

    struct Case {
        std::filesystem::path path;
        bool played;
    };
    for (const Case& c : {Case{clip, true}, Case{notes, false}}) {
        // A new Outcome for each case, so results hold only this player's calls.
        auto outcome = std::make_shared<Outcome>();
        auto player = media::AudioPlayer::create(c.path);
        ASSERT_TRUE(player) << c.path;
        player->setDelegate(outcome);
        EXPECT_TRUE(player->play());
        playUntilTold(*outcome);
        EXPECT_EQ(outcome->results, std::vector<bool>{c.played}) << c.path;
        // After the delegate hears, in either case, the player no longer reports playing.
        EXPECT_FALSE(player->isPlaying());
    }

    EXPECT_FALSE(media::AudioPlayer::create(home() / "missing.m4a"));
    EXPECT_FALSE(media::AudioPlayer::create(home())) << "a folder is no sound file";
}

TEST_F(AudioPlayerTest, AStoppedSoundTellsNothing)
{
    auto clip = home() / "tone.mp4";
    ASSERT_TRUE(lmtest::makeVideo(clip, {.seconds = 1, .width = 32, .height = 32}));
    auto outcome = std::make_shared<Outcome>();
    auto player = media::AudioPlayer::create(clip);
    ASSERT_TRUE(player);
    player->setDelegate(outcome);
    player->play();
    player->stop();
    // Thirty steps of 0.1 s pass 3 s, well past the 1 s clip. runUntilIdle then drains pending
    // work, so any late call would have arrived.
    for (int i = 0; i < 30; ++i)
        advance(0.1);
    loop().runUntilIdle();
    EXPECT_TRUE(outcome->results.empty());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->play()) << "a stopped player is done";
}
