#include "app/account/LMModifyNicknameViewController.h"
#include "app/account/LMProfileCellItem.h"
#include "app/account/LMProfileViewController.h"
#include "app/account/LMSettingLogoutCellItem.h"
#include "app/commerce/LMAddressManager.h"
#include "app/kit/UIView+Sizes.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/CookieStorage.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "testing/AccountTestSupport.h"

namespace {

class LMProfileViewControllerTest : public accounttest::AccountScreenTest {
protected:
    // Opens the profile by its route, as the app does, so it lands on the navigator's stack. A
    // failed cast is only reported, not fatal, so callers can get a null pointer back.
    std::shared_ptr<LMProfileViewController> open()
    {
        auto screen = std::dynamic_pointer_cast<LMProfileViewController>(URLAction::open("lm://profile"));
        EXPECT_TRUE(screen);
        ui.playFramesUntilIdle();
        return screen;
    }
    // Null if the root is not a navigation controller. Tests compare its top against a screen to
    // tell whether that screen was pushed or popped.
    static std::shared_ptr<ui::NavigationController> navigation()
    {
        return std::dynamic_pointer_cast<ui::NavigationController>(WNavigator::navigator()->rootViewController());
    }
};

} // namespace

TEST_F(LMProfileViewControllerTest, SignOutRunsInItsFixedOrderThenReturns)
{
    signIn();
    // Seeds a session cookie and a stored VELD-PC value so the test can see sign-out clear both.
    net::CookieStorage::shared().setCookiesFromHeaders({"VELD_SESS=s1; Domain=example.test; Path=/"}, "https://account.example.test/");
    core::UserDefaults::standard().setObject("pc1", "VELD-PC");
    auto screen = open();
    auto user = WUser::sharedInstance();
    // Each step sees the ones before it done and the ones after it not yet.
    links->onUnbind = [&] {
        // Runs at the moment of unbinding and records whether cookies were already cleared and the
        // user already signed out, which pins the unbinding after both of those steps.
        links->log.push_back(std::string("  session ") + (net::CookieStorage::shared().cookies().empty() ? "gone" : "kept") +
                             ", user " + (user->isLogined() ? "in" : "out"));
    };
    // The push client and the address store follow the sign-out themselves.
    bool first = true;
    core::Lifetime observing;
    observing += LMAddressManager::sharedInstance()->addressItems.subscribe([&](const LMAddressManager::AddressItems&) {
        // std::exchange returns true once and leaves first false, so the first delivery is skipped
        // and only a change after subscribing, the one the sign-out causes, is logged.
        if (!std::exchange(first, false))
            links->log.push_back(std::string("address, user ") + (user->isLogined() ? "in" : "out"));
    });

    ASSERT_TRUE(ui.tapText("退出登录"));
    loop().runUntilIdle();
    // The order expected: the unbind entry, then the state its callback saw, then the address
    // store's reaction with the user already out.
    EXPECT_EQ(links->log, (std::vector<std::string>{"unbind 20260001", "  session gone, user out", "address, user out"}));
    // Sign-out also removes the stored VELD-PC value and the cellphone number.
    EXPECT_TRUE(core::UserDefaults::standard().objectForKey("VELD-PC").is_null());
    EXPECT_TRUE(user->cellphone().empty());
    EXPECT_EQ(hint(*screen), "退出登录");

    // One second after the tap the profile is gone.
    advance(0.9);
    // At 0.9 s the profile is still on top; at 1.1 s it has been popped, so the close falls
    // between the two.
    EXPECT_EQ(navigation()->topViewController(), screen);
    advance(0.2);
    ui.playFramesUntilIdle();
    EXPECT_NE(navigation()->topViewController(), screen);
}

TEST_F(LMProfileViewControllerTest, RowsShowTheAvatarAndTheNickname)
{
    signIn();
    WUser::sharedInstance()->setUserIcon("avatar.png"); // no web address: nothing is fetched
    ui.playFramesUntilIdle();
    server.clearRequests(); // the sign-in's own push binding
    auto screen = open();
    auto table = screen->tableView();
    // The avatar row is 47 points; the logout row, index 2, is 76.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 47);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}).height(), 76);
    auto avatar = std::dynamic_pointer_cast<LMProfileCell>(table->cellForRowAtIndexPath({0, 0}));
    auto nickname = std::dynamic_pointer_cast<LMProfileCell>(table->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(avatar && nickname);
    avatar->layoutIfNeeded();
    nickname->layoutIfNeeded();
    EXPECT_FALSE(avatar->iconImg()->isHidden());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(nickname->iconImg()->isHidden());
    EXPECT_EQ(nickname->descLabel()->text(), "小墨同学");
    EXPECT_EQ(Sizes::right(*nickname->descLabel()), 375 - 45);
    EXPECT_EQ(avatar->contentView()->frame().height(), 46) << "a 1-point rule under each row";
    auto logout = std::dynamic_pointer_cast<LMSettingLogoutCell>(table->cellForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(logout);
    logout->layoutIfNeeded();
    // The button sits at the bottom of its 76-point row, so y = 76 - 38 = 38; it is inset 18 on
    // each side, giving width 375 - 36 = 339.
    EXPECT_EQ(logout->logoutBtn()->frame(), (ui::Rect{18, 76 - 38, 375 - 36, 38}));

    // Without a nickname the row shows the placeholder picture instead; a changed name shows on return.
    WUser::sharedInstance()->setUserName(std::nullopt);
    WUser::sharedInstance()->setUserIcon(std::nullopt);
    // Opening the editor and going back shows the profile again, which is when it is expected to
    // redraw from the now nameless, pictureless user.
    URLAction::openWithQuery("lm://nickname", {{"nickname", ""}});
    ui.playFramesUntilIdle();
    ASSERT_NE(navigation()->topViewController(), screen);
    ASSERT_TRUE(ui.tapBack());
    ui.playFramesUntilIdle();
    ASSERT_EQ(navigation()->topViewController(), screen);
    // Fetched again after the return rather than reusing the earlier pointer, so the check sees
    // the row as it is now.
    nickname = std::dynamic_pointer_cast<LMProfileCell>(table->cellForRowAtIndexPath({0, 1}));
    EXPECT_FALSE(nickname->iconImg()->isHidden());
    EXPECT_EQ(nickname->iconImg()->image(), ui::Image::named("pictures"));
    screenshot("profile");
}

TEST_F(LMProfileViewControllerTest, TheNicknameEditorRefusesAnEmptyNameAndKeepsOthersOnTheDevice)
{
    signIn();
    ui.playFramesUntilIdle();
    server.clearRequests(); // the sign-in's own push binding
    auto editor = std::dynamic_pointer_cast<LMModifyNicknameViewController>(
        URLAction::openWithQuery("lm://nickname", {{"nickname", "小墨同学"}}));
    ASSERT_TRUE(editor);
    ui.playFramesUntilIdle();
    auto field = ui.find<NickNameTextField>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "小墨同学");
    // The field's top is at 64 + 14 = 78 and it spans the full 375-point width.
    EXPECT_EQ(field->frame(), (ui::Rect{0, 64 + 14, 375, 48}));
    EXPECT_EQ(field->textRectForBounds({0, 0, 375, 48}), (ui::Rect{18, 0, 375 - 36, 48}));

    ASSERT_TRUE(ui.tap(field));
    // text().size() counts UTF-8 bytes, 12 for the four characters shown, so at least enough
    // presses are sent to empty the field; the next check confirms it is empty.
    ASSERT_TRUE(ui.deleteBackward(int(field->text().size())));
    EXPECT_EQ(field->text(), "");
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tapText("保存"));
    loop().runUntilIdle();
    EXPECT_EQ(hint(*editor), "请输入正确的昵称");
    // A refused save leaves the stored name untouched.
    EXPECT_EQ(WUser::sharedInstance()->userName(), "小墨同学");
    // The hint goes after its time.
    advance(1.5);
    ui.playFramesUntilIdle();

    // Two spaces are accepted, so only a truly empty name is refused, not a blank one.
    ASSERT_TRUE(ui.typeText(field, "  "));
    ASSERT_TRUE(ui.tapText("保存"));
    ui.playFramesUntilIdle();
    EXPECT_EQ(WUser::sharedInstance()->userName(), "  ");
    EXPECT_NE(navigation()->topViewController(), editor);
    EXPECT_TRUE(server.requests().empty()) << "kept on the device only";
}

TEST_F(LMProfileViewControllerTest, TheNicknameEditorOpenedByAnAddressShowsTheNameItCarries)
{
    signIn();
    ui.playFramesUntilIdle();
    server.clearRequests(); // the sign-in's own push binding
    auto editor = std::dynamic_pointer_cast<LMModifyNicknameViewController>(
        URLAction::open("lm://nickname?nickname=%E5%B0%8F%E5%A2%A8+2"));
    ASSERT_TRUE(editor);
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.find<NickNameTextField>());
    EXPECT_EQ(ui.find<NickNameTextField>()->text(), "小墨 2");
}
