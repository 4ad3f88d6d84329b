/*
 * Wraps one MediaPlayer engine for one file. create checks the file, starts the engine and watches
 * its finish notification, which reaches finished() only through a weak reference to the player.
 * m_done marks a player that has ended, by stop or by finish; after that it neither plays nor
 * reports again.
 */
#include "platform/media/AudioPlayer.h"

#include <fstream>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/NotificationCenter.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/MediaTypes.h"

namespace media {

std::shared_ptr<AudioPlayer> AudioPlayer::create(const std::filesystem::path& path)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) || !std::ifstream(path, std::ios::binary))
        return nullptr;
    auto engine = std::make_shared<MediaPlayer>();
    if (!engine->initWithContentURLString(path.string(), Options::defaults()))
        return nullptr;
    auto player = std::shared_ptr<AudioPlayer>(new AudioPlayer());
    player->m_path = path;
    player->m_player = engine;
    std::weak_ptr<AudioPlayer> weak = player;
    player->m_finish = core::NotificationCenter::defaultCenter().addObserver(
        kPlaybackDidFinishNotification, engine.get(), core::guarded(weak, [](AudioPlayer& self, const core::Notification& n) {
            // Only the PlaybackEnded reason counts as success.
            self.finished(core::at(n.userInfo, "reason").intValue() == int(FinishReason::PlaybackEnded));
        }));
    return player;
}

AudioPlayer::~AudioPlayer()
{
    if (m_player)
        m_player->shutdown();
}

bool AudioPlayer::play()
{
    LM_ASSERT_MAIN();
    if (m_done)
        return false;
    m_player->prepareToPlay();
    m_player->play();
    return true;
}

void AudioPlayer::stop()
{
    LM_ASSERT_MAIN();
    // Marked done and unsubscribed before the engine stops, so a finish the stop causes is not
    // passed to the delegate.
    m_done = true;
    m_finish.cancel();
    m_player->stop();
}

bool AudioPlayer::isPlaying() const
{
    LM_ASSERT_MAIN();
    return !m_done && m_player->isPlaying();
}

void AudioPlayer::finished(bool successfully)
{
    if (m_done)
        return;
    m_done = true;
    // Keeps the player alive while the delegate runs, even if the delegate drops its own
    // reference.
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->audioPlayerDidFinishPlaying(*this, successfully);
}

} // namespace media
