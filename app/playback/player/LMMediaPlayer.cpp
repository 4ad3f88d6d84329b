/*
 * Wraps media::MediaPlayer so that its values can be observed by key. Each change is announced as
 * a key name on m_announced, and observe turns the announcements of one key into a stream of the
 * value valueForKey reads. Announcements come from the engine's notifications registered at init,
 * the repeating timer, and the delayed announcement after play and pause. m_lifetime holds the
 * notification observers. playbackDidFinish records whether the end was an error before calling
 * m_finish.
 */
#include "app/playback/player/LMMediaPlayer.h"

#include <mutex>
#include "platform/core/Assert.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"

std::shared_ptr<LMMediaPlayer> LMMediaPlayer::create(const std::string& url, const media::Options& options)
{
    return make<LMMediaPlayer>(url, options);
}

void LMMediaPlayer::initializeClass()
{
    // call_once makes the log setting run a single time, however many players are created and from
    // whichever thread.
    static std::once_flag once;
    std::call_once(once, [] { media::MediaPlayer::setLogReport(true); });
}

LMMediaPlayer::~LMMediaPlayer()
{
    // The repeating timer is stopped along with its player.
    if (m_timer)
        m_timer->invalidate();
}

bool LMMediaPlayer::initWithContentURLString(const std::string& url, const media::Options& options)
{
    LM_ASSERT_MAIN();
    if (!MediaPlayer::initWithContentURLString(url, options))
        return false;
    auto& center = core::NotificationCenter::defaultCenter();
    // Only notifications whose sender is this player's MediaPlayer base are received.
    const void* sender = static_cast<const media::MediaPlayer*>(this);
    auto weak = weakSelf<LMMediaPlayer>();
    // Wraps a member function so that each observer calls it only while the player is alive.
    auto handler = [weak](void (LMMediaPlayer::*method)(const core::Notification&)) {
        return core::guarded(weak, [method](LMMediaPlayer& self, const core::Notification& n) { (self.*method)(n); });
    };
    m_lifetime += center.addObserver(media::kPreparedToPlayDidChangeNotification, sender,
                                     handler(&LMMediaPlayer::prepareToPlayDidChangeNotification));
    m_lifetime += center.addObserver(media::kLoadStateDidChangeNotification, sender, handler(&LMMediaPlayer::loadStateDidChange));
    m_lifetime += center.addObserver(media::kPlaybackDidFinishNotification, sender, handler(&LMMediaPlayer::playbackDidFinish));
    m_lifetime += center.addObserver(media::kPlaybackStateDidChangeNotification, sender,
                                     handler(&LMMediaPlayer::playbackStateDidChange));
    // Fires every 1.0 s. The guarded callback does not hold the player.
    m_timer = core::Timer::schedule(1.0, true, core::guarded(weak, [](LMMediaPlayer& self, core::Timer&) {
        self.announce("duration");
        self.announce("playableDuration");
        self.announce("currentPlaybackTime");
    }));
    return true;
}

void LMMediaPlayer::play()
{
    LM_ASSERT_MAIN();
    MediaPlayer::play();
    announceLater();
}

void LMMediaPlayer::pause()
{
    LM_ASSERT_MAIN();
    MediaPlayer::pause();
    announceLater();
}

void LMMediaPlayer::announceLater()
{
    // Holds the player, so a player dropped meanwhile still makes this announcement.
    auto self = std::static_pointer_cast<LMMediaPlayer>(shared_from_this());
    core::DispatchQueue::mainQueue().after(0.3, [self] { self->announce("playbackState"); });
}

void LMMediaPlayer::loadStateDidChange(const core::Notification&) { announce("loadState"); }

void LMMediaPlayer::playbackStateDidChange(const core::Notification&) { announce("playbackState"); }

void LMMediaPlayer::playbackDidFinish(const core::Notification& notification)
{
    LM_ASSERT_MAIN();
    // Only a reason equal to PlaybackError sets the flag. Every other end clears it, so the flag
    // describes the last end only.
    m_finishedWithError = core::at(notification.userInfo, "reason").intValue() == int(media::FinishReason::PlaybackError);
    if (m_finish) {
        auto finish = m_finish; // it may replace itself or drop the player
        finish();
    }
}

double LMMediaPlayer::valueForKey(const std::string& key) const
{
    LM_ASSERT_MAIN();
    if (key == "duration")
        return duration();
    if (key == "playableDuration")
        return playableDuration();
    if (key == "currentPlaybackTime")
        return currentPlaybackTime();
    if (key == "loadState")
        return loadState();
    if (key == "playbackState")
        return double(playbackState());
    // Unknown keys read as 0.
    return 0;
}

core::Signal<double> LMMediaPlayer::observe(const std::string& key)
{
    LM_ASSERT_MAIN();
    auto weak = weakSelf<LMMediaPlayer>();
    return core::Signal<double>([weak, key](core::Observer<double> down) -> core::Subscription {
        // Subscribing after the player is gone sends nothing and returns an empty subscription.
        auto self = weak.lock();
        if (!self)
            return {};
        down.sendNext(self->valueForKey(key));
        // Announcements of other keys are filtered out. Each matching one re-reads the value, so
        // the subscriber sees the player's state at that moment.
        return self->m_announced.filter([key](const std::string& k) { return k == key; })
            .subscribe(core::guarded(weak, [key, down](LMMediaPlayer& p, const std::string&) { down.sendNext(p.valueForKey(key)); }));
    });
}
