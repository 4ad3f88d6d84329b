#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class ViewController;
}
class LMDelayedCalls;
class LMLivePlayback;
class LMLiveSession;
class LMRecordModel;
class WViewController;

// The classroom's buttons on the navigation bar: "优化网络" opens the network optimisation and
// plays the stream again from the start through the first server it found; the download button
// (recorded mode, not for a file played from the device) queues the lesson's recording and
// opens the download centre.
//   LMLiveNavigationButtons buttons(owner, screen, calls, session, playback, [this] { return download(); });
//   buttons.showOptimizeOnly();  ...  buttons.showAll();
// Main thread. Its delayed calls are the screen's.
class LMLiveNavigationButtons {
public:
    // What a download takes: the lesson's record (none: nothing to download) and its titles.
    struct Download {
        std::shared_ptr<LMRecordModel> record;
        std::string title, subTitle;
    };

    // screen: the classroom whose navigation item and bar show the buttons.
    LMLiveNavigationButtons(std::weak_ptr<void> owner, WViewController& screen, LMDelayedCalls& calls, const LMLiveSession& session, LMLivePlayback& playback,
                            std::function<Download()> download);
    ~LMLiveNavigationButtons();

    // The optimisation button alone, until the video is playable.
    void showOptimizeOnly();
    // Once playable: the download joins it in recorded mode.
    void showAll();
    // The optimised server could not play the stream: the button offers the optimisation again.
    void optimisationFailed();

private:
    void optimizeNetwork();
    void optimized(const std::optional<std::vector<std::string>>& addresses, const std::shared_ptr<ui::ViewController>& optimizer);
    void setOptimizeTitle(const std::string& title);
    void downloadAction();

    std::weak_ptr<void> m_owner;
    WViewController& m_screen;
    LMDelayedCalls& m_calls;
    const LMLiveSession& m_session;
    LMLivePlayback& m_playback;
    std::function<Download()> m_download;
    std::shared_ptr<ui::Button> m_optimizeNetworkBtn;
    std::shared_ptr<ui::Button> m_downloadButton;
};
