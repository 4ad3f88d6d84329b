/*
 * Drives one media player at a time inside the overlay's player area and keeps the shared
 * play-time counter in step with it. play rewrites the address for an optimised server when one is
 * set. It then either builds a player at once, or ends the current one, keeps the newest address
 * pending and polls through the screen's delayed calls until the old player object is released
 * before building the next. build wires the finish callback, whose error on a rewritten address
 * clears the optimised server and plays the original address again. observe maps the player's
 * load, duration and state changes onto the overlay, counter and resume bar. Seeking, rate, pause
 * and the away/back pair that follows the screen and the application all go through m_player and
 * the counter singleton.
 */
#include "app/live/LMLivePlayback.h"

#include <utility>

#include <algorithm>
#include <cctype>

#include "app/Classes/Log/PZLogManager.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/live/LMDelayedCalls.h"
#include "app/live/LMLiveLoadingView.h"
#include "app/live/LMLiveSession.h"
#include "app/live/LMPlayerOverlay.h"
#include "app/playback/player/HitView.h"
#include "app/playback/player/LMMediaPlayer.h"
#include "app/playback/player/LMPanImageView.h"
#include "app/playback/player/LMPlayBackTimeManager.h"
#include "app/playback/player/LMPlayerHistoryView.h"
#include "app/playback/player/LMPlayerProgressSlider.h"
#include "app/playback/player/LMPlayerToolBottomBar.h"
#include "app/playback/player/LMPlayerToolSideView.h"
#include "platform/core/Assert.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/core/Heap.h"
#include "platform/core/NotificationCenter.h"
#include "platform/media/VideoView.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"

namespace {

// How often a replaced player is checked for being gone before its successor is made.
constexpr core::Seconds kPlayerGoneCheck = 0.1;

// Stops the player and ends its decoder, whose buffers are freed by then: their pages go back
// rather than wait for the next player, trimmed off the main thread.
void endPlayer(media::MediaPlayer& player)
{
    player.stop();
    player.shutdown();
    core::DispatchQueue::global().async(core::releaseFreeHeap);
}

// A plain host name or address with an optional port, nothing more.
bool isPlainHostPort(const std::string& text)
{
    // The host is the text before the first colon and the port is everything after it. For
    // "h-1.x:8080" the host is "h-1.x" and the port is "8080". For "a:1:2" the port is "1:2",
    // which fails the digit test.
    const size_t colon = text.find(':');
    const std::string host = text.substr(0, colon);
    if (host.empty() || host.size() > 253)
        return false;
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '.' && c != '-')
            return false;
    if (colon == std::string::npos)
        return true;
    const std::string port = text.substr(colon + 1);
    // The digits are checked before stoi, so stoi only ever sees one to five digits and cannot
    // throw. "70000" passes the length test but fails the 65535 limit.
    return !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }) &&
           std::stoi(port) <= 65535;
}

} // namespace

// Slider, side view and pan gesture are wired through core::guarded on m_owner. The counter's time
// subscription holds the slider weakly and lasts as long as m_lifetime.
LMLivePlayback::LMLivePlayback(std::weak_ptr<void> owner, LMDelayedCalls& calls, const LMLiveSession& session, LMPlayerOverlay& overlay,
                               Hooks hooks)
    : m_owner(std::move(owner)), m_calls(calls), m_session(session), m_overlay(overlay), m_hooks(std::move(hooks))
{
    auto bar = m_overlay.bottomBar();
    bar->progressSlider()->setValueChanged(core::guarded(m_owner, [this](LMPlayerProgressSlider&, float seconds) {
        m_overlay.restartAutoHide();
        seekTo(seconds);
    }));
    auto side = m_overlay.sideView();
    side->setSetRate(core::guarded(m_owner, [this](float rate) { setRate(rate); }));
    side->setBackToPlay(core::guarded(m_owner, [this] { backTen(); }));
    m_overlay.playerView()->addGestureRecognizer(
        std::make_shared<ui::PanGestureRecognizer>(core::guarded(m_owner, [this](ui::GestureRecognizer& g) { pan(g); })));
    m_lifetime += LMPlayBackTimeManager::manager()->playBackTimeObservable().subscribe(
        [weakSlider = std::weak_ptr<LMPlayerProgressSlider>(bar->progressSlider())](double t) {
            if (auto s = weakSlider.lock())
                s->setProgress(float(t));
        });
}

LMLivePlayback::~LMLivePlayback()
{
    // A player still held here is stopped and shut down the same way a replaced one is.
    if (m_player)
        endPlayer(*m_player);
}

void LMLivePlayback::stop()
{
    LM_ASSERT_MAIN();
    if (m_player)
        m_player->stop();
}

std::map<std::string, std::string> LMLivePlayback::playerFormatOptions()
{
    const LMHostRoot live = LMSettings::shared().liveRoot();
    return {{"headers", "Referer:http://" + live.authority + "\r\n"}, {"user-agent", "SorvikCourse/iPhone"}};
}

std::string LMLivePlayback::rewrittenAddress(const std::string& address, const std::string& ipUrl, bool live, const std::string& pullHost)
{
    const size_t mark = address.find("://");
    if (ipUrl.empty() || mark == std::string::npos || !isPlainHostPort(ipUrl))
        return address;
    std::string rewritten = address.substr(0, mark) + "://" + ipUrl + "/" + address.substr(mark + 3);
    const auto appendQuery = [&rewritten](const std::string& member) {
        rewritten += (rewritten.find('?') == std::string::npos ? "?" : "&") + member;
    };
    if (live) {
        if (!pullHost.empty()) {
            const std::string needle = pullHost + "/";
            for (size_t at = rewritten.find(needle); at != std::string::npos; at = rewritten.find(needle, at))
                rewritten.erase(at, needle.size());
        }
        appendQuery("wsHost=" + pullHost);
    } else {
        appendQuery("wsiphost=local");
    }
    return rewritten;
}

void LMLivePlayback::play(const std::string& address)
{
    LM_ASSERT_MAIN();
    if (m_calls.ended())
        return;
    // m_playUrl keeps the address before the rewrite. The fallback replays it, and end() and the
    // resume bar key the saved position by it.
    m_playUrl = address;
    const std::string opened = rewrittenAddress(address, m_ipUrl, m_session.live(), LMSettings::shared().text("livePullHost"));
    PZLogManager::startLevel(m_session.courseID());
    // With no player and no replacement under way, the player is built at once.
    if (!m_player && !m_replacing) {
        build(opened);
        return;
    }
    // During a replacement, a later play only overwrites the pending address. So after play(A) and
    // then play(B) before the old player is gone, only B is built, and a single wait loop runs.
    m_pendingAddress = opened;
    if (m_replacing)
        return;
    // The old player is held weakly, so the poll can tell when nothing else holds it after drop
    // releases this object's reference.
    std::weak_ptr<LMMediaPlayer> old = m_player;
    drop(true);
    m_replacing = true;
    // The engine allows one player at a time: the next is made once the old one is gone.
    auto waitGone = std::make_shared<std::function<void()>>();
    *waitGone = [this, old, waitGone] {
        if (!old.expired()) {
            m_calls.after(kPlayerGoneCheck, *waitGone);
            return;
        }
        m_replacing = false;
        auto next = std::move(m_pendingAddress);
        m_pendingAddress.reset();
        // If create fails, m_player stays empty and the next play builds directly.
        if (next)
            build(*next);
        if (m_hooks.busy)
            m_hooks.busy(false);
        // Said once the wheel of the replacement is gone, which would hide it.
        if (!m_afterReplacing.empty() && m_hooks.hint)
            m_hooks.hint(std::exchange(m_afterReplacing, std::string()), 1.5);
        *waitGone = nullptr;
    };
    // The first check also goes through the delayed calls, with no delay, so it never runs inside
    // play itself.
    m_calls.after(0, *waitGone);
}

void LMLivePlayback::drop(bool replacing)
{
    LM_ASSERT_MAIN();
    // Observations are cleared even when there is no player, so callbacks of a previous player
    // cannot reach the overlay.
    m_playerLifetime.clear();
    if (!m_player)
        return;
    m_overlay.setPlaybackState(media::PlaybackState::Stopped, false);
    endPlayer(*m_player);
    // While replacing, the loading view stays up until the next player reports playable.
    if (replacing) {
        m_overlay.loadingView()->setHidden(false);
        LMPlayBackTimeManager::manager()->stop();
    }
    if (m_player->view())
        m_player->view()->removeFromSuperview();
    if (replacing && m_hooks.busy)
        m_hooks.busy(true);
    // Releasing this reference is what lets the wait loop in play see the old player as expired.
    m_player = nullptr;
}

void LMLivePlayback::build(const std::string& address)
{
    media::Options options = media::Options::defaults();
    for (const auto& [key, value] : playerFormatOptions())
        options.setFormatOption(key, value);
    auto player = LMMediaPlayer::create(m_hooks.urlFor ? m_hooks.urlFor(address) : address, options);
    if (!player)
        return;
    m_player = player;
    m_openedUrl = address;
    // The counter keeps the last player's rate; a new player and its counter start at the rate
    // the bar shows.
    const float rate = LMPlayerToolSideView::kRates[size_t(m_overlay.sideView()->rateIndex())];
    LMPlayBackTimeManager::manager()->setRate(rate);
    player->setCurrentPlaybackRate(rate);
    // The fallback fires only when the player ended with an error, an optimised server is set, and
    // the opened address differs from m_playUrl. A rejected ipUrl leaves the two equal, so it
    // cannot loop.
    player->setFinish(core::guarded(m_owner, [this] {
        if (m_player && m_player->finishedWithError() && !m_ipUrl.empty() && m_openedUrl != m_playUrl) {
            fallBackFromOptimisedServer();
            return;
        }
        if (m_session.live()) {
            m_hooks.hint("播放已结束或切换视频流", 1);
        } else {
            LMPlayBackTimeManager::manager()->stop();
            m_hooks.hint("视频已结束", 1);
        }
    }));
    auto area = m_overlay.playerView();
    player->view()->setFrame(area->bounds());
    // Index 0 puts the picture beneath the overlay's other subviews in the player area.
    area->insertSubview(player->view(), 0);
    player->setScalingMode(media::ScalingMode::AspectFit);
    // Observing before prepareToPlay means the first load and state changes are not missed.
    observe();
    player->prepareToPlay();
    player->play();
}

void LMLivePlayback::fallBackFromOptimisedServer()
{
    // Never a black picture without a word: say so, and play the address that played before.
    m_ipUrl.clear();
    // Clearing m_ipUrl first makes play open m_playUrl unrewritten, so a second failure cannot
    // fall back again.
    m_afterReplacing = "优化线路无法播放，已切回原线路";
    if (m_hooks.optimisationFailed)
        m_hooks.optimisationFailed();
    play(m_playUrl);
}

void LMLivePlayback::observe()
{
    auto& player = *m_player;
    m_playerLifetime.clear();
    m_playerLifetime += player.observe("loadState").subscribe(core::guarded(m_owner, [this](double state) {
        // loadState is a bit set. Any value without the Playable bit shows the loading view and
        // pauses the counter.
        if (int(state) & media::LoadState::Playable) {
            becamePlayable();
        } else {
            m_overlay.loadingView()->setHidden(false);
            LMPlayBackTimeManager::manager()->pause();
        }
    }));
    m_playerLifetime += player.observe("duration").subscribe(core::guarded(m_owner, [this](double duration) {
        auto slider = m_overlay.bottomBar()->progressSlider();
        slider->setMaxValue(float(duration));
        // A file on the device counts as fully cached, so its cached progress is the whole
        // duration. Streams take playableDuration instead.
        if (!m_localVideoPath.empty())
            slider->setCachedProgress(float(duration));
    }));
    m_playerLifetime += player.observe("playableDuration").subscribe(core::guarded(m_owner, [this](double playable) {
        if (m_localVideoPath.empty())
            m_overlay.bottomBar()->progressSlider()->setCachedProgress(float(playable));
    }));
    m_playerLifetime += player.observe("playbackState").subscribe(core::guarded(m_owner, [this](double value) {
        const auto state = media::PlaybackState(int(value));
        m_overlay.setPlaybackState(state);
        m_overlay.bottomBar()->playButton()->setSelected(state == media::PlaybackState::Playing);
        if (state == media::PlaybackState::Playing)
            m_overlay.loadingView()->setHidden(true);
        else if (state == media::PlaybackState::Interrupted)
            PZLogManager::log(std::string(m_session.eventName("LiveBreak", "RecordBreak")));
    }));
}

void LMLivePlayback::becamePlayable()
{
    // This closes the level that play opened for the same course.
    PZLogManager::finishLevel(m_session.courseID());
    m_overlay.loadingView()->setHidden(true);
    auto counter = LMPlayBackTimeManager::manager();
    counter->start();
    counter->setIsPlaying(true);
    if (!m_session.live())
        checkResumeBar();
    if (m_hooks.playable)
        m_hooks.playable();
}

void LMLivePlayback::checkResumeBar()
{
    auto counter = LMPlayBackTimeManager::manager();
    // The shared flag offers the bar once per visit, and end() sets it back to false. A saved
    // position of 0 shows no bar.
    if (counter->showHistoryView())
        return;
    const double saved = counter->readingPlaybackTimeWithUrl(m_playUrl);
    counter->initPlaybackTimeWithUrl(m_playUrl);
    if (saved != 0) {
        auto bar = LMPlayerHistoryView::create();
        bar->setHistoryTime(saved);
        std::weak_ptr<LMPlayerHistoryView> weakBar = bar;
        // The bar hides while the counter time is 0 and shows otherwise.
        m_lifetime += counter->playBackTimeObservable().subscribe([weakBar](double t) {
            if (auto b = weakBar.lock())
                b->setHidden(t == 0);
        });
        bar->setGotoHistory(core::guarded(m_owner, [this](double time) {
            // The jump happens only once the counter has a nonzero time.
            if (LMPlayBackTimeManager::manager()->playBackTime() != 0)
                seekTo(float(time));
        }));
        m_overlay.showHistoryView(bar);
    }
    counter->setShowHistoryView(true);
}

void LMLivePlayback::seekTo(float seconds)
{
    LM_ASSERT_MAIN();
    auto counter = LMPlayBackTimeManager::manager();
    // While the counter is not playing, a seek changes nothing, for example a slider drag before
    // the video is playable.
    if (!counter->isPlaying())
        return;
    counter->setPlayBackTime(seconds);
    if (m_player)
        m_player->setCurrentPlaybackTime(seconds);
}

void LMLivePlayback::backTen()
{
    const double t = LMPlayBackTimeManager::manager()->playBackTime();
    // Back ten clamps at zero: from 25 s it goes to 15 s, and from 7 s it goes to 0.
    seekTo(float(t >= 10 ? t - 10 : 0));
}

void LMLivePlayback::setRate(float rate)
{
    // Without a player the rate is ignored; a new player takes the rate from the side view in
    // build.
    if (!m_player)
        return;
    LMPlayBackTimeManager::manager()->setRate(rate);
    m_player->setCurrentPlaybackRate(rate);
}

void LMLivePlayback::toggle()
{
    LM_ASSERT_MAIN();
    if (!m_player)
        return;
    if (m_player->playbackState() == media::PlaybackState::Playing)
        pause();
    else
        resume(true);
}

void LMLivePlayback::pause()
{
    LM_ASSERT_MAIN();
    LMPlayBackTimeManager::manager()->pause();
    if (m_player)
        m_player->pause();
}

void LMLivePlayback::resume(bool counterAlways)
{
    LM_ASSERT_MAIN();
    if (!m_player)
        return;
    m_player->play();
    // The counter goes on with the video it counts.
    if (counterAlways || (m_player->loadState() & media::LoadState::Playable))
        LMPlayBackTimeManager::manager()->start();
}

void LMLivePlayback::away(bool onlyWhilePlaying)
{
    LM_ASSERT_MAIN();
    // Disappearing only pauses a playing video. A video the user paused keeps m_needGoOn false, so
    // back leaves it paused.
    if (onlyWhilePlaying && !(m_player && m_player->isPlaying()))
        return;
    m_needGoOn = true;
    pause();
}

void LMLivePlayback::back()
{
    LM_ASSERT_MAIN();
    if (!m_needGoOn)
        return;
    // The flag is cleared first, so a second back, from the screen or the application, resumes
    // nothing.
    m_needGoOn = false;
    resume(false);
}

void LMLivePlayback::appeared()
{
    LM_ASSERT_MAIN();
    back();
    auto& center = core::NotificationCenter::defaultCenter();
    // Clearing first keeps repeated appeared calls from stacking observers.
    m_applicationLifetime.clear();
    m_applicationLifetime += center.addObserver(ui::ApplicationDidBecomeActiveNotification, nullptr,
                                                core::guarded(m_owner, [this](const core::Notification&) { back(); }));
    m_applicationLifetime += center.addObserver(ui::ApplicationWillResignActiveNotification, nullptr,
                                                core::guarded(m_owner, [this](const core::Notification&) { away(false); }));
}

void LMLivePlayback::disappeared()
{
    LM_ASSERT_MAIN();
    away(true);
    m_applicationLifetime.clear();
}

void LMLivePlayback::end()
{
    LM_ASSERT_MAIN();
    // drop(false) leaves the loading view alone. The position is then saved under the unrewritten
    // m_playUrl, the same key checkResumeBar reads.
    drop(false);
    m_applicationLifetime.clear();
    auto counter = LMPlayBackTimeManager::manager();
    if (!m_playUrl.empty())
        counter->recordingPlaybackTime(counter->playBackTime(), m_playUrl);
    counter->stop();
    counter->setShowHistoryView(false);
}

void LMLivePlayback::layout()
{
    LM_ASSERT_MAIN();
    if (m_player && m_player->view())
        m_player->view()->setFrame(m_overlay.playerView()->bounds());
    if (m_panImageView)
        m_panImageView->setCenter({m_overlay.playerView()->bounds().width() / 2, m_overlay.playerView()->bounds().height() / 2});
}

void LMLivePlayback::pan(ui::GestureRecognizer& gesture)
{
    // The overlay goes with the finger whatever happened meanwhile (the clip failed, the player
    // was replaced, full screen was left): left behind, it would cover the video for good.
    if (gesture.state() == ui::GestureState::Ended || gesture.state() == ui::GestureState::Cancelled ||
        gesture.state() == ui::GestureState::Failed) {
        if (m_panImageView)
            m_panImageView->removeFromSuperview();
        return;
    }
    // Pan seeking works only in full screen, for a recorded video, with a player whose load state
    // is known.
    if (!m_overlay.rotated() || m_session.live() || !m_player || m_player->loadState() == media::LoadState::Unknown)
        return;
    auto& pan = static_cast<ui::PanGestureRecognizer&>(gesture);
    auto area = m_overlay.playerView();
    auto slider = m_overlay.bottomBar()->progressSlider();
    switch (gesture.state()) {
    case ui::GestureState::Began:
        if (!m_panImageView) {
            m_panImageView = std::make_shared<LMPanImageView>(ui::Rect{0, 0, 100, 100});
            m_panImageView->setProgressSlide(slider);
        }
        area->addSubview(m_panImageView);
        m_panImageView->setCenter({area->bounds().width() / 2, area->bounds().height() / 2});
        break;
    case ui::GestureState::Changed: {
        // Half the horizontal movement since the last event, with the translation reset after each
        // one. A 40-point move right adds 20 to the slider and shows fast forward.
        const double step = pan.translationInView(gesture.view().get()).x * 0.5;
        if (m_panImageView)
            m_panImageView->setType(step >= 0 ? LMPanImageView::Direction::FastForward : LMPanImageView::Direction::Rewind);
        slider->addOffSet(step);
        pan.setTranslation({0, 0}, gesture.view().get());
        break;
    }
    default:
        break;
    }
}
