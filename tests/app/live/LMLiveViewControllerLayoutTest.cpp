// The live screen's layout: portrait, full screen and the keyboard, and every area back in its
// portrait frame after full screen.

#include "tests/app/live/LMLiveViewControllerFixture.h"

TEST_F(LMLiveViewControllerTest, LayoutInPortraitFullScreenAndWithTheKeyboard)
{
    server.reply("GET", "live", "/allNotice", envelope(Json::array()));
    entry(entryValue(true));
    open();
    const double W = 375, H = screen->view()->bounds().height(), playerBottom = 20 + W * 9 / 16;
    const auto chatBar = seen().chatBar();
    EXPECT_EQ(seen().playerView()->frame(), ui::Rect(0, 20, W, W * 9 / 16));
    EXPECT_EQ(tabRow(*screen)->frame(), ui::Rect(0, playerBottom, W, 48));
    EXPECT_EQ(screen->tableView()->frame(), ui::Rect(0, playerBottom + 48, W, H - (playerBottom + 48 + 44)));
    EXPECT_EQ(chatBar->frame(), ui::Rect(0, H - 44, W, 44));
    EXPECT_EQ(screen->pzNavigationBar()->frame().height(), 64);

    // The keyboard lifts the chat bar and shortens the table; a tap on the picture puts it away.
    ASSERT_TRUE(ui.tap(chatBar->textField()));
    ui.playFramesUntilIdle();
    EXPECT_EQ(H - chatBar->frame().maxY(), 216);
    EXPECT_EQ(chatBar->frame().y(), H - 44 - 216);
    EXPECT_EQ(screen->tableView()->frame().height(), H - (playerBottom + 48 + 44) - 216);
    ASSERT_TRUE(ui.tap(seen().playerView()));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(chatBar->textField()->isFirstResponder());
    EXPECT_EQ(chatBar->frame().maxY(), H);

    // The notices tab lays the list over the chat table, and it follows the table.
    ASSERT_TRUE(ui.tapText("公告"));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(noticeList(*screen));
    auto notices = noticeList(*screen)->view();
    EXPECT_TRUE(notices->superview());
    EXPECT_EQ(notices->frame(), screen->tableView()->frame());
    ASSERT_TRUE(ui.tapText("讨论区"));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(notices->superview());

    // Full screen: the video fills the turned content, bars for chat and tabs go, and leaving
    // gives the status bar its portrait back.
    auto& screenInfo = ui::Screen::main();
    toggleFullScreen();
    const auto content = seen().playerView()->superview();
    EXPECT_EQ(seen().playerView()->frame(), content->bounds());
    EXPECT_GT(content->bounds().width(), content->bounds().height());
    EXPECT_TRUE(chatBar->isHidden());
    EXPECT_TRUE(tabRow(*screen)->isHidden());
    EXPECT_EQ(screen->pzNavigationBar()->frame().height(), 44);
    EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
    EXPECT_EQ(screenInfo.statusBarOrientation(), ui::InterfaceOrientation::LandscapeLeft);
    toggleFullScreen();
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());
    EXPECT_EQ(screenInfo.statusBarOrientation(), ui::InterfaceOrientation::Portrait);
    EXPECT_EQ(screen->tableView()->frame().y(), playerBottom + 48);
    EXPECT_TRUE(ui.writePNG(home() / "live-portrait.png"));

    // Recorded mode: no chat bar, no tabs, the table right under the video.
    entry(entryValue(false));
    reenter();
    EXPECT_TRUE(seen().chatBar()->isHidden());
    EXPECT_TRUE(tabRow(*screen)->isHidden());
    EXPECT_EQ(screen->tableView()->frame(), ui::Rect(0, playerBottom, W, H - playerBottom));
}

TEST_F(LMLiveViewControllerTest, TheFullScreenToggleTakesATapInEitherOrientation)
{
    server.reply("GET", "live", "/allNotice", envelope(Json::array()));
    entry(entryValue(true));
    open();
    for (bool rotated : {true, false}) {
        SCOPED_TRACE(rotated ? "into full screen" : "back to portrait");
        toggleFullScreen();
        EXPECT_EQ(fullScreen(*screen), rotated);
    }
}

TEST_F(LMLiveViewControllerTest, EveryAreaGetsItsPortraitFramesBackAfterFullScreenOnEachTab)
{
    server.reply("GET", "live", "/allNotice", envelope(Json::array()));
    entry(entryValue(true));
    open();
    auto frames = [&] {
        std::vector<ui::Rect> f{seen().playerView()->frame(), tabRow(*screen)->frame(), screen->tableView()->frame(),
                                seen().chatBar()->frame()};
        if (auto list = noticeList(*screen))
            f.push_back(list->view()->frame());
        if (auto panel = questionPanel(*screen))
            f.push_back(panel->view()->frame());
        return f;
    };
    for (const char* tab : {"公告", "讨论区"}) {
        SCOPED_TRACE(tab);
        ASSERT_TRUE(ui.tapText(tab));
        ui.playFramesUntilIdle();
        const auto portrait = frames();
        toggleFullScreen();
        EXPECT_TRUE(fullScreen(*screen));
        toggleFullScreen();
        EXPECT_FALSE(fullScreen(*screen));
        EXPECT_EQ(frames(), portrait);
        if (std::string(tab) == "公告") {
            ASSERT_TRUE(noticeList(*screen));
            EXPECT_EQ(noticeList(*screen)->view()->frame(), screen->tableView()->frame());
        }
    }
    // The question panel as well: turned with the screen it covers the picture, bars included,
    // so the learner leaves it before turning back; the next question lies where it lay.
    const auto ask = [&](const std::string& id) {
        deliver(Json::array({pushed("question", "1", {{"questionId", id}}, kThreeAnswers)}));
        loop().runUntilIdle();
        ui.playFramesUntilIdle();
        ASSERT_TRUE(questionPanel(*screen));
    };
    ask("q1");
    const auto portrait = frames();
    toggleFullScreen();
    ASSERT_TRUE(fullScreen(*screen));
    EXPECT_EQ(questionPanel(*screen)->view()->frame(), seen().playerView()->frame());
    ASSERT_TRUE(ui.tapText("退出答题"));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(questionPanel(*screen));
    toggleFullScreen();
    EXPECT_FALSE(fullScreen(*screen));
    ask("q2");
    EXPECT_EQ(frames(), portrait);
    EXPECT_TRUE(ui.writePNG(home() / "after-full-screen.png"));
}
