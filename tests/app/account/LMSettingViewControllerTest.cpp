#include "app/account/LMSettingHeaderCellItem.h"
#include "app/account/LMSettingRemindCellItem.h"
#include "app/account/LMSettingViewController.h"
#include "app/Classes/Settings/LMSettingStore.h"
#include "app/kit/UIView+Sizes.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "testing/AccountTestSupport.h"

using catalogtest::eventsNamed;

namespace {

class LMSettingViewControllerTest : public accounttest::AccountScreenTest {
protected:
    std::shared_ptr<LMSettingViewController> open()
    {
        auto screen = std::dynamic_pointer_cast<LMSettingViewController>(URLAction::open("lm://setting"));
        EXPECT_TRUE(screen);
        ui.playFramesUntilIdle();
        return screen;
    }
    // The switch rows are the second and fourth rows.
    std::shared_ptr<LMSettingRemindCell> switchRow(LMSettingViewController& screen, int row)
    {
        // Null when the cell there is not a switch cell, as for any index other than the two
        // below.
        return std::dynamic_pointer_cast<LMSettingRemindCell>(screen.tableView()->cellForRowAtIndexPath({0, row}));
    }
    // Indexes within section 0; rows 0 and 2 are the 5-point and 0.5-point spacers checked in the
    // layout test.
    static constexpr int kRemind = 1, kPush = 3;
};

} // namespace

TEST_F(LMSettingViewControllerTest, SwitchesKeepTheirChoiceAcrossARestartAndReachThePushChannel)
{
    signIn();
    ui.playFramesUntilIdle();
    server.clearRequests(); // the sign-in's own push binding
    auto screen = open();
    // Six rows in the one section; the fixed switch indexes rely on this count.
    ASSERT_EQ(screen->items().at(0)->items.size(), 6u);
    auto remind = switchRow(*screen, kRemind), push = switchRow(*screen, kPush);
    ASSERT_TRUE(remind && push);
    EXPECT_TRUE(remind->switchButton()->isOn()) << "on until first turned off";
    EXPECT_TRUE(push->switchButton()->isOn());

    ASSERT_TRUE(ui.tap(remind->switchButton()));
    ASSERT_TRUE(ui.tap(push->switchButton()));
    EXPECT_FALSE(remind->switchButton()->isOn());
    ui.playFramesUntilIdle();
    // Both switches turned off give exactly one push-off and one unbinding of the signed-in user.
    EXPECT_EQ(pushOffs(), 1u);
    EXPECT_EQ(links->log, (std::vector<std::string>{"unbind 20260001"}));
    EXPECT_EQ(eventsNamed("AccountSetRemindSwitchBtn").size(), 1u);

    // What is on disk is what a restarted client reads; a new screen shows it.
    core::UserDefaults onDisk(core::UserDefaults::standard().path());
    EXPECT_FALSE(onDisk.boolForKey(LMSettingStore::kRemindKey));
    EXPECT_FALSE(onDisk.boolForKey(LMSettingStore::kPushKey));
    ASSERT_TRUE(ui.tapBack());
    ui.playFramesUntilIdle();
    // A freshly made screen reads the stored choices rather than keeping the old screen's switch
    // state.
    screen = open();
    EXPECT_FALSE(switchRow(*screen, kRemind)->switchButton()->isOn());
    EXPECT_FALSE(switchRow(*screen, kPush)->switchButton()->isOn());

    // Turning back on: the reminder sends nothing, the push binds again.
    links->log.clear();
    ASSERT_TRUE(ui.tap(switchRow(*screen, kRemind)->switchButton()));
    ASSERT_TRUE(ui.tap(switchRow(*screen, kPush)->switchButton()));
    ui.playFramesUntilIdle();
    EXPECT_TRUE(links->log.empty());
    EXPECT_EQ(pushOffs(), 1u) << "turning reminders on sends nothing";
    // Turning push back on binds once and unbinds nothing; the recorder's log stays empty.
    EXPECT_EQ(pushBinds(), 1u);
    EXPECT_EQ(eventsNamed("AccountSetRemindSwitchBtn").size(), 2u);
    EXPECT_TRUE(LMSettingStore::isRemindOn() && LMSettingStore::isPushOn());
}

TEST_F(LMSettingViewControllerTest, ATapOnASwitchRowBodyChangesNothing)
{
    signIn();
    ui.playFramesUntilIdle();
    server.clearRequests(); // the sign-in's own push binding
    auto screen = open();
    for (int row : {kRemind, kPush})
        ASSERT_TRUE(ui.tapRow(0, row));
    ui.playFramesUntilIdle();
    EXPECT_TRUE(links->log.empty());
    EXPECT_EQ(pushOffs() + pushBinds(), 0u);
    EXPECT_TRUE(eventsNamed("AccountSetRemindSwitchBtn").empty());
    EXPECT_TRUE(switchRow(*screen, kRemind)->switchButton()->isOn());
    EXPECT_TRUE(LMSettingStore::isRemindOn() && LMSettingStore::isPushOn());
}

TEST_F(LMSettingViewControllerTest, RowsLayOutAndTheAboutRowOpensTheAboutPage)
{
    auto screen = open();
    auto table = screen->tableView();
    // The table fills the screen below y 64: height 667 - 64 = 603.
    EXPECT_EQ(table->frame(), (ui::Rect{0, 64, 375, 667 - 64}));
    // Row heights: a 5-point spacer, the 47-point reminder row, a 0.5-point rule, and the
    // 103-point note.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 5);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).height(), 47);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}).height(), 0.5);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 4}).height(), 103);

    auto remind = switchRow(*screen, kRemind);
    remind->layoutIfNeeded();
    EXPECT_EQ(Sizes::left(*remind->titleLabel()), 18);
    EXPECT_EQ(Sizes::top(*remind->descLabel()), Sizes::bottom(*remind->titleLabel()) + 2);
    EXPECT_EQ(Sizes::right(*remind->switchButton()), 375 - 15);
    // The switch row hides its disclosure indicator; the about row below shows one.
    EXPECT_TRUE(remind->indicatorView()->isHidden());
    auto note = std::dynamic_pointer_cast<LMSettingHeaderCell>(table->cellForRowAtIndexPath({0, 4}));
    ASSERT_TRUE(note);
    note->layoutIfNeeded();
    EXPECT_LE(Sizes::width(*note->titleLabel()), 375 - 36);
    EXPECT_EQ(Sizes::left(*note->titleLabel()), 18);
    auto about = std::dynamic_pointer_cast<LMSettingBasicCell>(table->cellForRowAtIndexPath({0, 5}));
    ASSERT_TRUE(about);
    about->layoutIfNeeded();
    EXPECT_FALSE(about->indicatorView()->isHidden());
    EXPECT_EQ(Sizes::right(*about->indicatorView()), 375 - 15);
    screenshot("settings");

    ASSERT_TRUE(ui.tapRow(0, 5));
    ui.playFramesUntilIdle();
    EXPECT_EQ(eventsNamed("AccountAboutTab").size(), 1u);
    EXPECT_TRUE(ui.findText("关于Morvane"));
    // Settings and about now sit above the screen below them.
    EXPECT_EQ(screen->navigationController()->viewControllers().size(), 3u);

    // Back from settings: its rows go, then it is popped.
    ASSERT_TRUE(ui.tapBack());
    ui.playFramesUntilIdle();
    // dumpTree prints the view tree if the second back tap finds no button to press.
    ASSERT_TRUE(ui.tapBack()) << ui.dumpTree();
    ui.playFramesUntilIdle();
    EXPECT_TRUE(screen->items().empty());
    EXPECT_EQ(screen->navigationController(), nullptr);
}
