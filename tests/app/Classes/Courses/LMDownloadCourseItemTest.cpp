/*
 * Tests that an LMDownloadCourseItem takes its status from the shared LMDownloadManager when it is
 * built, and how LMDownloadCourseCell shows each status. The fixture starts a loopback server.
 * `download` serves a file under a name and hands it to the manager, waiting for the end only when
 * `finish` is set. The unfinished file is held after 100 bytes so it keeps running. The statuses
 * checked are 0 (new), 1 (no recording), 2 (downloaded) and 3 (downloading).
 */
#include "app/Classes/Courses/LMDownloadCourseItem.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "testing/Fresh.h"
#include "demo/LoopbackServer.h"

namespace {

using Json = core::Json;

class LMDownloadCourseItemTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        server.start();
    }

    // A lesson entry whose recording the manager has finished, is fetching, or never saw.
    Json entry(const std::string& name, const std::string& title = "第一课")
    {
        // The recording size is 3 × 1048576 bytes, so the cell is expected to show "3 M".
        return {{"title", title}, {"lesson", {{"recordInfo", {{"name", name}, {"size", 3 * 1048576}}}}}};
    }
    void download(const std::string& name, bool finish)
    {
        // 2000 bytes served freely finish at once; 50000 bytes held after 100 stay in progress for
        // the whole test.
        const std::string bytes(finish ? 2000 : 50000, 'x');
        server.serveFile("cdn", "/files/" + name, bytes, finish ? lmdemo::FileFaults{} : lmdemo::FileFaults::heldAfter(100));
        auto record = std::make_shared<LMRecordModel>();
        record->name = name;
        record->downloadUrl = server.url("cdn", "/files/" + name);
        record->size = int64_t(bytes.size());
        ASSERT_TRUE(LMDownloadManager::sharedInstance()->addOperationWithRecordInfo(record, name, "课程"));
        if (finish)
            holdClockUntil([&] { return LMDownloadManager::sharedInstance()->hasDownloaded(name); });
    }

    lmdemo::LoopbackServer server;
};

} // namespace

TEST_F(LMDownloadCourseItemTest, TheRowTakesItsStateFromTheDownloadManagerAndTheCellShowsIt)
{
    download("done.mp4", true);
    download("running.mp4", false);
    struct Case {
        Json entry;
        int status;
        const char *size, *state;
        bool checkBox;
    };
    // Only a new lesson shows a check box, and with it the title moves from x 30 to x 70.
    const Case cases[] = {{entry("new.mp4"), 0, "3 M", "", true},
                          {{{"title", "第一课"}, {"lesson", Json::object()}}, 1, "暂不提供下载", "", false},
                          {entry("done.mp4"), 2, "3 M", "已下载", false},
                          {entry("running.mp4"), 3, "3 M", "正在下载", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        auto row = WObject::create<LMDownloadCourseItem>(c.entry);
        EXPECT_EQ(row->status.get(), c.status);
        auto cell = std::make_shared<LMDownloadCourseCell>();
        cell->setFrame({0, 0, 375, 80});
        cell->setTableViewCellItem(row);
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->contentLabel()->text(), "第一课");
        EXPECT_EQ(cell->sizeLabel()->text(), c.size);
        EXPECT_EQ(cell->statusLabel()->text(), c.state);
        EXPECT_EQ(cell->checkBox()->frame().width() > 0, c.checkBox);
        EXPECT_EQ(cell->contentLabel()->frame().x(), c.checkBox ? 70 : 30);
        EXPECT_EQ(cell->sizeLabel()->frame().maxY(), 60);
        EXPECT_EQ(cell->statusLabel()->frame().maxX(), 355);
    }
}

TEST_F(LMDownloadCourseItemTest, TickingMovesTheCheckBoxAtOnceAndAStatusChangeOnlyMovesTheLabels)
{
    // Built from "new.mp4", which the manager has never seen, so the row starts at status 0 with a
    // check box.
    auto row = WObject::create<LMDownloadCourseItem>(entry("new.mp4"));
    auto cell = std::make_shared<LMDownloadCourseCell>();
    cell->setFrame({0, 0, 375, 80});
    cell->setTableViewCellItem(row);
    cell->layoutIfNeeded();
    EXPECT_FALSE(cell->checkBox()->isSelected());
    // Ticking the row reaches the cell's check box at once, without a new layout pass.
    row->selected.set(true);
    EXPECT_TRUE(cell->checkBox()->isSelected());

    // Status 3 removes the check box at the next layout (title back at x 30), but the label texts
    // are set only when the row is given to the cell again.
    row->status.set(3);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->contentLabel()->frame().x(), 30);
    EXPECT_EQ(cell->statusLabel()->text(), "") << "texts wait until the row is shown again";
    cell->setTableViewCellItem(row);
    EXPECT_EQ(cell->statusLabel()->text(), "正在下载");
}
