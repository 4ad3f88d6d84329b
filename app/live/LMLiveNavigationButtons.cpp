/*
 * Builds the live screen's right-hand navigation buttons for network optimisation and download,
 * and runs their actions. Optimisation opens the optimisation screen through a URL action. Its
 * completion updates the button title, passes the first address to playback and restarts playback
 * on the next turn. Download pauses playback, queues the record with the download manager when
 * needed and opens the download center. Button actions are guarded by the owner, so taps after it
 * is gone do nothing.
 */
#include "app/live/LMLiveNavigationButtons.h"

#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WViewController.h"
#include "app/live/LMDelayedCalls.h"
#include "app/live/LMLivePlayback.h"
#include "app/live/LMLiveSession.h"
#include "app/live/LMOptimizeNetworkViewController.h"
#include "app/playback/player/LMPlayBackTimeManager.h"
#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

namespace {

const char* const kOptimizeTitle = "优化网络";

} // namespace

LMLiveNavigationButtons::LMLiveNavigationButtons(std::weak_ptr<void> owner, WViewController& screen, LMDelayedCalls& calls,
                                                 const LMLiveSession& session, LMLivePlayback& playback, std::function<Download()> download)
    : m_owner(std::move(owner)), m_screen(screen), m_calls(calls), m_session(session), m_playback(playback), m_download(std::move(download))
{
    m_optimizeNetworkBtn = ui::Button::make(ui::ButtonType::Custom);
    m_optimizeNetworkBtn->setTitle(kOptimizeTitle, ui::ControlState::Normal);
    m_optimizeNetworkBtn->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_optimizeNetworkBtn->titleLabel()->setFont(WSystemFont(14));
    m_optimizeNetworkBtn->sizeToFit();
    m_optimizeNetworkBtn->addAction(ui::ControlEvent::TouchUpInside, core::guarded(m_owner, [this](ui::Control&) { optimizeNetwork(); }));
    m_downloadButton = ui::Button::make(ui::ButtonType::Custom);
    m_downloadButton->setImage(ui::Image::named("download"), ui::ControlState::Normal);
    m_downloadButton->setImage(ui::Image::named("download_pressed"), ui::ControlState::Highlighted);
    m_downloadButton->sizeToFit();
    m_downloadButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(m_owner, [this](ui::Control&) { downloadAction(); }));
}

LMLiveNavigationButtons::~LMLiveNavigationButtons() = default;

void LMLiveNavigationButtons::showOptimizeOnly()
{
    m_screen.wNavigationItem()->setRightBarButtonItems({std::make_shared<ui::BarButtonItem>(m_optimizeNetworkBtn)});
}

void LMLiveNavigationButtons::showAll()
{
    // With a local video path set, the buttons are left as they are.
    if (!m_playback.localVideoPath().empty())
        return;
    std::vector<std::shared_ptr<ui::BarButtonItem>> buttons{std::make_shared<ui::BarButtonItem>(m_optimizeNetworkBtn)};
    // The download button is offered only when the session is not live.
    if (!m_session.live())
        buttons.push_back(std::make_shared<ui::BarButtonItem>(m_downloadButton));
    m_screen.wNavigationItem()->setRightBarButtonItems(std::move(buttons));
}

void LMLiveNavigationButtons::optimisationFailed() { setOptimizeTitle(kOptimizeTitle); }

void LMLiveNavigationButtons::optimizeNetwork()
{
    LM_ASSERT_MAIN();
    LMOptimizeNetworkViewController::Complete complete = core::guarded(
        m_owner, [this](bool, std::optional<std::vector<std::string>> addresses, std::shared_ptr<ui::ViewController> optimizer) {
            optimized(addresses, optimizer);
        });
    // The completion travels in the query, so the optimisation screen reports back through it.
    URLAction::openWithQuery("lm://optimize_network", {{"isLive", m_session.live()}, {"complete", complete}});
}

void LMLiveNavigationButtons::optimized(const std::optional<std::vector<std::string>>& addresses,
                                        const std::shared_ptr<ui::ViewController>& optimizer)
{
    // Only a WViewController optimizer is dismissed here; any other kind is left as it is.
    if (auto w = std::dynamic_pointer_cast<WViewController>(optimizer))
        w->dismiss();
    if (addresses && !addresses->empty()) {
        setOptimizeTitle("网络已优化");
        // Only the first returned address is used; none, or an empty list, restores the plain
        // title.
        m_playback.setIpUrl(addresses->front());
    } else {
        setOptimizeTitle(kOptimizeTitle);
    }
    // After the optimisation screen has gone.
    m_calls.after(0, [this] {
        auto counter = LMPlayBackTimeManager::manager();
        counter->setPlayBackTime(0);
        counter->pause();
        m_playback.play(m_playback.playUrl());
    });
}

void LMLiveNavigationButtons::setOptimizeTitle(const std::string& title)
{
    m_optimizeNetworkBtn->setTitle(title, ui::ControlState::Normal);
    m_optimizeNetworkBtn->sizeToFit();
    // The bar places its buttons by their sizes: a longer title must move the button in.
    if (m_screen.pzNavigationBar())
        m_screen.pzNavigationBar()->setNeedsLayout();
}

void LMLiveNavigationButtons::downloadAction()
{
    LM_ASSERT_MAIN();
    PZLogManager::log(std::string("LiveDownloadBtn"));
    const Download download = m_download();
    // The record is asked for at tap time; without one, only a hint shows and playback keeps
    // running.
    if (!download.record) {
        m_screen.showHint("暂不提供下载", 1);
        return;
    }
    m_playback.pause();
    auto manager = LMDownloadManager::sharedInstance();
    // 2 is passed when the record was downloaded already, 3 otherwise. A record that is neither
    // downloaded nor downloading is queued first, so a tap during a download adds no second
    // operation.
    int status = 3;
    if (manager->hasDownloaded(download.record->name))
        status = 2;
    else if (!manager->isDownloading(download.record->name))
        manager->addOperationWithRecordInfo(download.record, download.title, download.subTitle);
    URLAction::openWithQuery("lm://download_center", {{"status", status}});
}
