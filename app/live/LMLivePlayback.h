#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/Lifetime.h"

namespace ui {
class GestureRecognizer;
}
class LMDelayedCalls;
class LMLiveSession;
class LMMediaPlayer;
class LMPanImageView;
class LMPlayerOverlay;

// The video of the classroom screens: one player at a time in the overlay's player area, the
// play-time counter that goes with it, the resume bar, seeking (slider, back ten seconds, a pan
// in full screen), the rate, and pausing while the screen or the application is away.
// Main thread. Its delayed calls are the screen's.
class LMLivePlayback {
public:
    struct Hooks {
        // The address the player opens for a text.
        std::function<std::string(const std::string&)> urlFor;
        std::function<void(const std::string& text, double seconds)> hint;
        // A player is being replaced (true) or the next one is made (false).
        std::function<void(bool)> busy;
        // The video became playable.
        std::function<void()> playable;
        // The optimised server could not play the stream: the original address plays again.
        std::function<void()> optimisationFailed;
    };

    LMLivePlayback(std::weak_ptr<void> owner, LMDelayedCalls& calls, const LMLiveSession& session, LMPlayerOverlay& overlay, Hooks hooks);
    ~LMLivePlayback();

    const std::shared_ptr<LMMediaPlayer>& mediaPlayer() const { return m_player; }
    const std::string& playUrl() const { return m_playUrl; }
    void setIpUrl(const std::string& address) { m_ipUrl = address; }
    const std::string& localVideoPath() const { return m_localVideoPath; }
    void setLocalVideoPath(const std::string& path) { m_localVideoPath = path; }

    // Plays address (rewritten for an optimised server); a player already there is shut down
    // first, and the next is made once it is gone.
    void play(const std::string& address);
    // Stops and drops the player; replacing shows the loading overlay meanwhile.
    void drop(bool replacing);
    // Stops the video, keeping the player.
    void stop();
    // Plays or pauses video and counter.
    void toggle();
    void pause();
    // The video and the counter go on; counter: also when the video is not yet playable.
    void resume(bool counterAlways);
    void seekTo(float seconds);
    // Away: the screen left or the application resigned; back: resumes what away paused.
    void away(bool onlyWhilePlaying);
    void back();
    // The screen appeared: back, and away and back again with the application from now on.
    void appeared();
    // The screen went: away while playing, the application no longer followed.
    void disappeared();
    // The screen closes: the player goes, the position of playUrl is kept for the next visit
    // and the counter stops.
    void end();
    // The picture fills the player area.
    void layout();

    // What the player opens for address when an optimised server address is set: the address's
    // host moves into its path behind ipUrl. Only a plain host[:port] is taken as ipUrl; any
    // other leaves the address unchanged.
    static std::string rewrittenAddress(const std::string& address, const std::string& ipUrl, bool live, const std::string& pullHost);
    // The engine options of the live player: Referer and user agent.
    static std::map<std::string, std::string> playerFormatOptions();

private:
    void build(const std::string& address);
    void fallBackFromOptimisedServer();
    void observe();
    void becamePlayable();
    void checkResumeBar();
    void backTen();
    void setRate(float rate);
    void pan(ui::GestureRecognizer& gesture);

    std::weak_ptr<void> m_owner;
    LMDelayedCalls& m_calls;
    const LMLiveSession& m_session;
    LMPlayerOverlay& m_overlay;
    Hooks m_hooks;

    std::shared_ptr<LMMediaPlayer> m_player;
    std::string m_playUrl, m_ipUrl, m_localVideoPath;
    std::string m_openedUrl;      // what the player was given, after the rewrite
    std::string m_afterReplacing; // a hint for when the player being replaced is gone
    bool m_replacing = false;
    bool m_needGoOn = false;
    std::optional<std::string> m_pendingAddress;
    std::shared_ptr<LMPanImageView> m_panImageView;
    core::Lifetime m_playerLifetime; // observations of the current player
    core::Lifetime m_applicationLifetime; // the application's active and resign notifications
    core::Lifetime m_lifetime;
};
