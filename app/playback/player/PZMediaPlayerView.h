#pragma once
#include <memory>
#include <string>
#include "platform/core/Lifetime.h"
#include "platform/core/Observable.h"
#include "platform/ui/View.h"

class PZLoadingView;
class PZMediaPlayer;
class PZPanView;
class PZPlayerToolBar;
namespace ui {
class GestureRecognizer;
class ImageView;
}

// The older self-contained player view: it owns its player, a tool bar whose slider follows the
// player's own position, a pan-to-seek overlay and a loading overlay, and wires them together.
//   auto view = PZMediaPlayerView::create();
//   view->playURLString("http://live.example.test/a.m3u8");
//   m_lifetime += view->isRotated().subscribe([](bool full) { ... });
// Main thread only. A replaced player is stopped and shut down; destroying the view does the same.
class PZMediaPlayerView : public ui::View {
public:
    static std::shared_ptr<PZMediaPlayerView> create(const ui::Rect& frame = {});
    explicit PZMediaPlayerView(const ui::Rect& frame = {});
    ~PZMediaPlayerView() override;

    void playURLString(const std::string& url);
    void resume();
    void pause();

    const core::Observable<bool>& isRotated() const { return m_isRotated; }
    void setIsRotated(bool rotated);
    bool isLive() const { return m_isLive; }
    void setIsLive(bool live);

    const std::shared_ptr<PZMediaPlayer>& mediaPlayer() const { return m_player; }
    const std::shared_ptr<PZPanView>& panView();
    const std::shared_ptr<PZPlayerToolBar>& playerToolBar() const { return m_toolBar; }
    const std::shared_ptr<PZLoadingView>& loadingView() const { return m_loadingView; }

    void layoutSubviews() override;

private:
    void setUp();
    void dropPlayer();
    void pan(ui::GestureRecognizer& gesture);
    void playTapped();

    core::Observable<bool> m_isRotated{false};
    bool m_isLive = false;
    std::shared_ptr<PZMediaPlayer> m_player;
    std::shared_ptr<PZPanView> m_panView;
    std::shared_ptr<PZPlayerToolBar> m_toolBar;
    std::shared_ptr<PZLoadingView> m_loadingView;
    core::Lifetime m_playerLifetime; // observations of the current player
    core::Lifetime m_lifetime;
};
