#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include "platform/core/Subscription.h"

namespace media {

class AudioPlayer;
class MediaPlayer;

// Told when a sound has played to its end (successfully) or stopped on an error (not).
class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) {}
};

// One sound file played through the media engine into the sound sink (a null sink where the
// machine has no sound device). stop() ends it without telling the delegate.
//   auto p = AudioPlayer::create("/path/ding.m4a");  p->setDelegate(self);  p->play();
// Main thread only. The delegate is held weakly. Destroying the player stops it.
class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // Null when there is no readable file at the path or no engine takes it.
    static std::shared_ptr<AudioPlayer> create(const std::filesystem::path& path);
    ~AudioPlayer();

    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<AudioPlayerDelegate> delegate() const { return m_delegate.lock(); }
    const std::filesystem::path& path() const { return m_path; }

    bool play();
    void stop();
    bool isPlaying() const;

private:
    void finished(bool successfully);

    std::filesystem::path m_path;
    std::shared_ptr<MediaPlayer> m_player;
    std::weak_ptr<AudioPlayerDelegate> m_delegate;
    core::Subscription m_finish;
    bool m_done = false;
};

} // namespace media
