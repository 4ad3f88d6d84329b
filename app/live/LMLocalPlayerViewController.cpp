/*
 * Replays a downloaded lesson video from the app's download folder, with that lesson's chat
 * history paged below it. The route gives the file path and the ids. initWithNavigatorURL accepts
 * the path only when it resolves to a regular file inside the folder; otherwise the path stays
 * empty and fetchInfo shows a hint instead of playing. Chat pages are fetched from "chatRecords"
 * by start offset, without the live fields.
 */
#include "app/live/LMLocalPlayerViewController.h"

#include "app/kit/WNavigator.h"
#include "app/kit/WPRLMWrapper.h"
#include "app/live/LMChatHistoryCellItem.h"
#include "app/live/LMLiveChat.h"
#include "app/live/LMLivePlayback.h"
#include "app/Classes/Courses/LMFileManager.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Json.h"
#include "platform/ui/NavigationItem.h"

LM_REGISTER_CLASS(ui::ViewController, LMLocalPlayerViewController);

// Example: folder /d/mp4. /d/mp4/a.mp4 relates as "a.mp4" and is returned. /d/other/b.mp4 relates
// as "../other/b.mp4" and is refused. The result is the resolved path, not the text given.
std::optional<std::filesystem::path> LMLocalPlayerViewController::fileInside(const std::string& path, const std::filesystem::path& folder)
{
    if (path.empty() || folder.empty())
        return std::nullopt;
    std::error_code ec;
    // canonical fails on a missing file and resolves links and "..", so the check below sees the
    // real location.
    const auto file = std::filesystem::canonical(path, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec))
        return std::nullopt;
    const auto root = std::filesystem::canonical(folder, ec);
    if (ec)
        return std::nullopt;
    const auto inside = file.lexically_relative(root);
    // An empty relation means the two paths share no root.
    if (inside.empty() || *inside.begin() == "..")
        return std::nullopt;
    return file;
}

void LMLocalPlayerViewController::initWithNavigatorURL(const std::string& url, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    LMReplayViewController::initWithNavigatorURL(url, query);
    // A path from elsewhere than the download folder is not played.
    const auto path = RouteQuery::text(query, "path");
    const auto file = fileInside(path.value_or(""), LMFileManager::sharedInstance()->mp4FileDirectory());
    m_localVideoPath = file ? file->string() : std::string();
    // A missing course id becomes "0" but a missing lesson id stays empty.
    m_courseId = RouteQuery::text(query, "courseId").value_or("0");
    m_lessonId = RouteQuery::text(query, "lessonId").value_or("");
}

void LMLocalPlayerViewController::viewDidLoad()
{
    LMReplayViewController::viewDidLoad();
    setupPullToRefreshAndLoadMore();
    // Paging is set up at load and the first page requested, with no entry reply to wait for.
    if (prlmWrapper())
        prlmWrapper()->triggerPullToRefresh();
}

void LMLocalPlayerViewController::fetchInfo()
{
    LM_ASSERT_MAIN();
    setTitle(inTitle());
    wNavigationItem()->setTitle(inTitle());
    // With no file the chat still pages; only playback is skipped.
    if (m_localVideoPath.empty()) {
        showHint("视频文件不存在", 1);
        return;
    }
    // The playback learns the file before play asks it for the address.
    playback().setLocalVideoPath(m_localVideoPath);
    play(m_localVideoPath);
}

std::string LMLocalPlayerViewController::urlWithString(const std::string&)
{
    LM_ASSERT_MAIN();
    // The player takes a file by its plain path.
    return m_localVideoPath;
}

void LMLocalPlayerViewController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper&) { requestPage(0, true); }

// The offset is the number of rows already held, so the next page follows them.
void LMLocalPlayerViewController::scrollView_didTriggerLoadMore(ui::ScrollView&, WPRLMWrapper&) { requestPage(chat().historyCount(), false); }

void LMLocalPlayerViewController::requestPage(unsigned start, bool refresh)
{
    // withLiveFields is false below, so only these four fields go to the host.
    core::Json parameters{{"courseId", m_courseId}, {"lessonId", m_lessonId}, {"start", start}, {"length", LMLiveChat::kPageLength}};
    liveRequest("GET", "chatRecords", std::move(parameters), false,
                [this, refresh](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
                    // A failed page leaves everything as it was; the reader may pull again.
                    if (!error && reply && !reply->is_null() && !(reply->is_structured() && reply->empty()))
                        chat().acceptPage(LMLiveChat::historyRows(reply), refresh, prlmWrapper().get());
                    // The wrapper always finishes, on success or failure, so its spinner stops.
                    if (prlmWrapper())
                        refresh ? prlmWrapper()->didFinishRefreshing() : prlmWrapper()->didFinishLoadMore();
                });
}
