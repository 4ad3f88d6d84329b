/*
 * Hosts one media player at a time, with its tool bar, loading overlay and a pan overlay made on
 * first use. create() is the way in: it runs setUp, so a view made with the bare constructor has
 * no play button, slider, rotation or pan wired. playURLString drops any earlier player and puts
 * the new player's view at the back. It then mirrors the player's duration, buffered amount,
 * position, load state and playback state into the tool bar and overlay through m_playerLifetime.
 * Slider drags and horizontal pans both seek through the slider's valueChanged callback.
 */
#include "app/playback/player/PZMediaPlayerView.h"

#include <algorithm>
#include "app/playback/player/PZLoadingView.h"
#include "app/playback/player/PZMediaPlayer.h"
#include "app/playback/player/PZPanView.h"
#include "app/playback/player/PZPlayerProgressSlider.h"
#include "app/playback/player/PZPlayerToolBar.h"
#include "platform/core/Assert.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/core/Heap.h"
#include "platform/media/VideoView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"

std::shared_ptr<PZMediaPlayerView> PZMediaPlayerView::create(const ui::Rect& frame)
{
    auto view = std::make_shared<PZMediaPlayerView>(frame);
    view->setUp();
    return view;
}

PZMediaPlayerView::PZMediaPlayerView(const ui::Rect& frame) : ui::View(frame)
{
    m_toolBar = std::make_shared<PZPlayerToolBar>();
    m_loadingView = std::make_shared<PZLoadingView>();
    m_loadingView->setUserInteractionEnabled(false);
    addSubview(m_toolBar);
    addSubview(m_loadingView);
    m_loadingView->setHidden(true);
    // From back to front the order ends up as player view, loading overlay, tool bar, because
    // playURLString inserts the player view at index 0.
    sendSubviewToBack(m_loadingView.get());
    bringSubviewToFront(m_toolBar.get());
}

// Runs once, from create(). A second call would add every subscription and the pan recognizer
// again.
void PZMediaPlayerView::setUp()
{
    // The tool bar, the overlays and the gesture live inside this view: raw pointers cannot outlive it.
    m_lifetime += m_toolBar->isRotated().subscribe([this](bool rotated) { m_isRotated.set(rotated); });
    // setIsRotated and the tool bar's full-screen toggle both end here. A rotated view gets
    // "loading_bg_h", otherwise "loading_bg_v".
    m_lifetime += m_isRotated.subscribe([this](bool rotated) {
        m_loadingView->bgView()->setImage(ui::Image::named(rotated ? "loading_bg_h" : "loading_bg_v"));
    });
    m_toolBar->playButton()->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { playTapped(); });
    m_toolBar->progressSlider()->setValueChanged([this](float seconds) {
        if (m_player)
            m_player->setCurrentPlaybackTime(seconds);
    });
    addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([this](ui::GestureRecognizer& g) { pan(g); }));
}

PZMediaPlayerView::~PZMediaPlayerView()
{
    dropPlayer();
}

const std::shared_ptr<PZPanView>& PZMediaPlayerView::panView()
{
    LM_ASSERT_MAIN();
    // Made on first use and then kept. Binding it to the slider makes its display follow the
    // slider's maxValue and progress.
    if (!m_panView) {
        m_panView = std::make_shared<PZPanView>(ui::Rect{0, 0, 100, 100});
        m_panView->setProgressSlide(m_toolBar->progressSlider());
    }
    return m_panView;
}

void PZMediaPlayerView::setIsRotated(bool rotated)
{
    LM_ASSERT_MAIN();
    m_isRotated.set(rotated);
}

void PZMediaPlayerView::setIsLive(bool live)
{
    LM_ASSERT_MAIN();
    m_isLive = live;
    m_toolBar->setIsLive(live);
}

void PZMediaPlayerView::dropPlayer()
{
    // Observations are cleared first, so nothing the old player reports while stopping reaches the
    // tool bar or overlay.
    m_playerLifetime.clear();
    if (!m_player)
        return;
    // Shut down as well as stopped, so its decoder ends now rather than whenever the object goes.
    m_player->stop();
    m_player->shutdown();
    // Its decoder's buffers are freed by now: their pages go back rather than wait for the next
    // player, trimmed off the main thread.
    core::DispatchQueue::global().async(core::releaseFreeHeap);
    if (m_player->view())
        m_player->view()->removeFromSuperview();
    m_player = nullptr;
}

void PZMediaPlayerView::playURLString(const std::string& url)
{
    LM_ASSERT_MAIN();
    dropPlayer();
    auto player = PZMediaPlayer::create(url, media::Options::defaults());
    // If no player can be made, the view has none, because the earlier player is already dropped.
    if (!player)
        return;
    m_player = player;
    player->view()->setFrame(bounds());
    insertSubview(player->view(), 0);
    player->setScalingMode(media::ScalingMode::AspectFit);

    // A raw pointer is enough: the subscriptions live in m_playerLifetime, which this view owns
    // along with the bar, and dropPlayer clears them.
    auto* bar = m_toolBar.get();
    m_playerLifetime += player->observe("duration").subscribe([bar](double v) { bar->setMaxValue(float(v)); });
    m_playerLifetime += player->observe("playableDuration").subscribe([bar](double v) { bar->setCached(float(v)); });
    m_playerLifetime += player->observe("currentPlaybackTime").subscribe([bar](double v) { bar->setProgress(float(v)); });
    m_playerLifetime += player->observe("loadState").subscribe([this](double state) {
        // The overlay hides while the load state has the Playable bit and shows again whenever
        // that bit clears.
        m_loadingView->setHidden((int(state) & media::LoadState::Playable) != 0);
    });
    m_playerLifetime += player->observe("playbackState").subscribe([bar](double state) {
        bar->playButton()->setSelected(int(state) == int(media::PlaybackState::Playing));
    });
    // prepareToPlay comes before play on every new player.
    player->prepareToPlay();
    player->play();
}

void PZMediaPlayerView::playTapped()
{
    if (!m_player)
        return;
    // The play button toggles: pause while Playing, otherwise play.
    if (m_player->playbackState() == media::PlaybackState::Playing)
        m_player->pause();
    else
        m_player->play();
}

void PZMediaPlayerView::resume()
{
    LM_ASSERT_MAIN();
    if (m_player)
        m_player->play();
}

void PZMediaPlayerView::pause()
{
    LM_ASSERT_MAIN();
    if (m_player)
        m_player->pause();
}

void PZMediaPlayerView::pan(ui::GestureRecognizer& gesture)
{
    // The overlay goes whenever the pan ends, even when playback stopped during it.
    if (gesture.state() == ui::GestureState::Ended || gesture.state() == ui::GestureState::Cancelled) {
        if (m_panView)
            m_panView->removeFromSuperview();
        return;
    }
    // Live streams, a missing player or a paused player make the pan do nothing. Began then adds
    // no overlay, and Changed seeks nowhere.
    if (m_isLive || !m_player || m_player->playbackState() != media::PlaybackState::Playing)
        return;
    auto& pan = static_cast<ui::PanGestureRecognizer&>(gesture);
    switch (gesture.state()) {
    case ui::GestureState::Began:
        addSubview(panView());
        m_panView->setCenter({bounds().size.width / 2, bounds().size.height / 2});
        break;
    case ui::GestureState::Changed: {
        // Only half of the finger's horizontal movement counts. Its sign picks the fast-forward or
        // rewind picture.
        double step = pan.translationInView(this).x * 0.5;
        panView()->setType(step >= 0 ? LMPanImageView::Direction::FastForward : LMPanImageView::Direction::Rewind);
        double W = bounds().size.width;
        float top = std::max(0.0f, m_toolBar->maxValue());
        // A full-width pan moves half the duration; the position stays within the media.
        double moved = W > 0 ? m_toolBar->progress() + step / W * top : m_toolBar->progress();
        m_toolBar->setProgress(float(std::clamp(moved, 0.0, double(top))));
        // Passing the new position through the slider's own callback makes a pan seek the same way
        // a drag does, through setCurrentPlaybackTime.
        if (auto& changed = m_toolBar->progressSlider()->valueChanged())
            changed(m_toolBar->progress());
        // Resetting the translation makes each Changed event carry only the movement since the
        // last one, so the steps add up rather than repeat.
        pan.setTranslation({0, 0}, this);
        break;
    }
    default:
        break;
    }
}

void PZMediaPlayerView::layoutSubviews()
{
    ui::View::layoutSubviews();
    double W = bounds().size.width, H = bounds().size.height;
    // The tool bar is a fixed 42 points high along the bottom edge. The overlay and the player
    // view fill the whole bounds.
    m_toolBar->setFrame({0, H - 42, W, 42});
    m_loadingView->setFrame(bounds());
    if (m_player && m_player->view())
        m_player->view()->setFrame(bounds());
}
