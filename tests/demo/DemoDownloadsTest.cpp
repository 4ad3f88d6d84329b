/*
 * Runs a signed-in demo client through downloading two lessons of course 1029 from its detail
 * screen's picker. It then replays each lesson from the download centre. Reachability is faked to
 * Wi‑Fi in SetUp. The course detail's navigation stack is the shared thread: the centre and each
 * replay are found as its top controller. The discussion helper reads a replay's chat-history rows
 * as text, and each replay's first line must quote its own lesson title.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/catalog/LMCourseDetailViewController.h"
#include "app/kit/LMLiveAlertView.h"
#include "app/live/LMChatHistoryCellItem.h"
#include "app/live/LMLocalPlayerViewController.h"
#include "app/playback/downloads/LMDownloadCenterViewController.h"
#include "app/playback/downloads/LMDownloadCourseViewController.h"
#include "platform/net/Reachability.h"
#include "platform/ui/NavigationController.h"
#include "testing/CourseTestSupport.h"
#include "testing/DemoClientTestSupport.h"
#include "testing/LiveTestSupport.h"
#include "testing/UIDriver.h"

namespace {

// The discussion a replay shows, by text.
std::vector<std::string> discussion(LMLocalPlayerViewController& screen)
{
    std::vector<std::string> lines;
    // oneDItems may still be null, which yields an empty list. The wait at 164 reads an empty list
    // as "not ready yet".
    if (auto section = screen.oneDItems())
        for (const auto& row : section->items)
            if (auto line = std::dynamic_pointer_cast<LMChatHistoryCellItem>(row))
                lines.push_back(line->value);
    return lines;
}

class DemoDownloadsTest : public lmtest::DemoClientTest {
protected:
    void SetUp() override
    {
        DemoClientTest::SetUp();
        net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::ViaWiFi);
        signIn();
    }
};

} // namespace

// Two lessons picked on course 1029's detail download; each, replayed from the download centre,
// shows its own lesson's discussion.
TEST_F(DemoDownloadsTest, LessonsDownloadedFromThePickerReplayWithTheirDiscussion)
{
    auto detail = std::dynamic_pointer_cast<LMCourseDetailViewController>(URLAction::openWithQuery("lm://courseDetail", {{"courseId", "1029"}}));
    ASSERT_TRUE(detail);
    auto picker = std::dynamic_pointer_cast<LMDownloadCourseViewController>(coursetest::openDownloadPicker(ui, detail));
    ASSERT_TRUE(picker);
    // The stack is taken from the detail screen because the centre and each replay are pushed onto
    // it.
    auto stack = detail->navigationController();
    const std::vector<std::string> titles{"平假名", "助词は・が"};
    for (const auto& title : titles) {
        ASSERT_TRUE(ui.tapText(title)) << ui.dumpTree();
        // Each selection settles before the next title is tapped.
        ui.playFramesUntilIdle();
    }
    ASSERT_TRUE(ui.tap(coursetest::pickerDownloadButton(*picker)));
    ui.playFramesUntilIdle();
    auto alert = ui.find<LMLiveAlertView>();
    ASSERT_TRUE(alert);
    // The alert's second button goes ahead with the download.
    ASSERT_TRUE(ui.tap(alert->button2()));
    auto manager = LMDownloadManager::sharedInstance();
    // Waits, with a limit of 30, until the manager holds one downloaded item per picked title.
    ASSERT_TRUE(ui.playFramesUntil([&] { return manager->downloadedItems().size() == titles.size(); }, 30));
    ui.playFramesUntilIdle();
    auto centre = std::dynamic_pointer_cast<LMDownloadCenterViewController>(stack->topViewController());
    ASSERT_TRUE(centre);
    // The centre opens on "正在下载"; lessons this small may have finished before it was built, so
    // the learner goes to "已下载" to replay them.
    ASSERT_TRUE(ui.tapText("已下载"));
    ui.playFramesUntilIdle();

    for (const auto& title : titles) {
        // Labels any failure in this iteration with the lesson's title.
        SCOPED_TRACE(title);
        ASSERT_TRUE(ui.tapText(title)) << ui.dumpTree();
        ui.playFramesUntilIdle();
        auto replay = std::dynamic_pointer_cast<LMLocalPlayerViewController>(stack->topViewController());
        ASSERT_TRUE(replay);
        // The discussion fills in later, and front() below needs at least one line.
        ASSERT_TRUE(ui.playFramesUntil([&] { return !discussion(*replay).empty(); })) << "the replay's discussion stays empty";
        const auto lines = discussion(*replay);
        // For example, the first lesson's line must contain 「平假名」.
        EXPECT_NE(lines.front().find("「" + title + "」"), std::string::npos) << lines.front();
        if (title == titles.front()) {
            const char* dir = std::getenv("LM_SCREENSHOTS");
            ui.playFramesUntilIdle();
            // The PNG goes to LM_SCREENSHOTS when that is set, and to home() otherwise.
            EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir ? dir : home().string()) / "downloaded-replay.png"));
        }
        livetest::quit(ui, *replay);
        // Leaving the replay must return to the centre, so the next title can be tapped there.
        ASSERT_EQ(stack->topViewController(), centre);
    }
}
