#pragma once
#include <functional>
#include <memory>
#include <string>
#include "platform/core/Lifetime.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Signal.h"
#include "platform/media/MediaPlayer.h"

namespace core {
class Timer;
}

// The video player of the live classroom and its replay screens: the engine's player, which
// announces its values for observation: "duration", "playableDuration" and
// "currentPlaybackTime" every second, "loadState" and "playbackState" on each report of the
// engine, and "playbackState" again 0.3 s after every play and pause. finish runs when playback ends.
//   auto p = LMMediaPlayer::create(url, options);   // null when the engine refuses the address
//   m_lifetime += p->observe("loadState").subscribe([](double s) { ... });
//   p->prepareToPlay(); p->play();
// Main thread only. The one-second timer never keeps a player alive; a pending 0.3 s
// announcement does, until it has run. Destroying the player ends its observations.
class LMMediaPlayer : public media::MediaPlayer {
public:
    static std::shared_ptr<LMMediaPlayer> create(const std::string& url, const media::Options& options);
    ~LMMediaPlayer() override;

    bool initWithContentURLString(const std::string& url, const media::Options& options) override;
    void play() override;
    void pause() override;

    const std::function<void()>& finish() const { return m_finish; }
    // The last end of playback was a failure (the address could not be played), not its end.
    bool finishedWithError() const { return m_finishedWithError; }
    void setFinish(std::function<void()> finish) { m_finish = std::move(finish); }

    // The engine's current value at once, then at every announcement of the key.
    core::Signal<double> observe(const std::string& key);
    double valueForKey(const std::string& key) const;

    void prepareToPlayDidChangeNotification(const core::Notification&) {}
    void loadStateDidChange(const core::Notification&);
    void playbackStateDidChange(const core::Notification&);
    void playbackDidFinish(const core::Notification&);

protected:
    // Runs once per class, before its first player.
    static void initializeClass();
    template <class Player>
    static std::shared_ptr<Player> make(const std::string& url, const media::Options& options)
    {
        initializeClass();
        auto p = std::make_shared<Player>();
        return p->initWithContentURLString(url, options) ? p : nullptr;
    }

private:
    void announce(const std::string& key) { m_announced.sendNext(key); }
    void announceLater();

    std::function<void()> m_finish;
    bool m_finishedWithError = false;
    core::Subject<std::string> m_announced;
    std::shared_ptr<core::Timer> m_timer;
    core::Lifetime m_lifetime;
};
