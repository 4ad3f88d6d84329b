#include "app/account/LMPersonViewController.h"
#include "app/commerce/LMAccountManager.h"
#include "app/kit/UIView+Sizes.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/PendingWork.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "testing/AccountTestSupport.h"

using catalogtest::eventsNamed;

namespace {

class LMPersonViewControllerTest : public accounttest::AccountScreenTest {
protected:
    // The name (the first label: the green head is above the rows), its head and the picture
    // button in it.
    static std::shared_ptr<WLabel> nameLabel(LMPersonViewController& screen) { return lmtest::viewsIn<WLabel>(screen.view()).at(0); }
    static std::shared_ptr<ui::View> head(LMPersonViewController& screen) { return nameLabel(screen)->superview(); }
    static std::shared_ptr<ui::Button> pictureButton(LMPersonViewController& screen) { return lmtest::viewIn<ui::Button>(head(screen)); }
    // The rows, titled buttons on the scroll view, top to bottom as placed; the one titled so.
    static std::vector<std::shared_ptr<ui::Button>> rows(LMPersonViewController& screen)
    {
        std::vector<std::shared_ptr<ui::Button>> out;
        for (const auto& view : lmtest::viewIn<ui::ScrollView>(screen.view())->subviews())
            if (auto button = std::dynamic_pointer_cast<ui::Button>(view); button && !button->titleForState(ui::ControlState::Normal).value_or("").empty())
                out.push_back(button);
        return out;
    }
    static std::shared_ptr<ui::Button> row(LMPersonViewController& screen, const std::string& title)
    {
        for (const auto& button : rows(screen))
            if (button->titleForState(ui::ControlState::Normal) == title)
                return button;
        return nullptr;
    }
    // The value a row titled so shows.
    static std::shared_ptr<WLabel> rowValue(LMPersonViewController& screen, const std::string& title)
    {
        auto values = lmtest::viewsIn<WLabel>(row(screen, title));
        return values.empty() ? nullptr : values.back();
    }
    // The Me tab as the root tab controller shows it: the root of the navigation stack.
    std::shared_ptr<LMPersonViewController> open()
    {
        auto screen = core::ClassRegistry::create<LMPersonViewController>("LMPersonViewController");
        EXPECT_TRUE(screen);
        std::dynamic_pointer_cast<ui::NavigationController>(WNavigator::navigator()->rootViewController())->pushViewController(screen, false);
        ui.playFramesUntilIdle();
        return screen;
    }
    // Taps, then lets the scroll view's touch delay pass but not a hint's second.
    bool tapRow(LMPersonViewController& screen, const std::string& title)
    {
        const bool tapped = ui.tap(row(screen, title));
        advance(0.3);
        loop().runUntilIdle();
        return tapped;
    }
    // Back on the tab as a learner comes back to it: the profile opened over it and left by its
    // back button.
    void showAgain()
    {
        URLAction::open("lm://profile");
        ui.playFramesUntilIdle();
        ASSERT_TRUE(ui.tapBack());
        ui.playFramesUntilIdle();
    }
    void back()
    {
        ASSERT_TRUE(ui.tapBack());
        ui.playFramesUntilIdle();
    }
};

} // namespace

TEST_F(LMPersonViewControllerTest, SignedOutHidesTheAccountRowsAndSigningInBringsThemBack)
{
    auto screen = open();
    const double pixel = 1 / ui::Screen::main().scale();
    std::vector<std::string> titles;
    for (const auto& button : rows(*screen))
        titles.push_back(button->currentTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"绑定手机", "账户余额", "收货地址", "我的订单", "消息中心", "下载中心", "在线咨询", "客服热线",
                                                "自助服务", "其他联系方式", "意见反馈", "满意度调查", "设置"}));
    EXPECT_EQ(head(*screen)->frame(), (ui::Rect{0, 0, 375, 194.5}));
    for (const char* title : {"绑定手机", "账户余额", "收货地址", "我的订单"})
        EXPECT_TRUE(row(*screen, title)->isHidden()) << title;
    EXPECT_EQ(Sizes::top(*row(*screen, "消息中心")), 194.5);
    EXPECT_EQ(Sizes::top(*row(*screen, "下载中心")), 194.5 + 48 + pixel);
    EXPECT_EQ(Sizes::top(*row(*screen, "在线咨询")), 194.5 + 2 * 48 + pixel + 5);
    EXPECT_EQ(nameLabel(*screen)->text(), "立即登录");
    EXPECT_EQ(lmtest::viewIn<ui::ScrollView>(screen->view())->contentSize().height, std::max(Sizes::bottom(*row(*screen, "设置")) + 40, 667.0));
    screenshot("me-signed-out");

    // Signed out, messages and downloads only ask for a sign-in.
    for (const char* title : {"消息中心", "下载中心"}) {
        ASSERT_TRUE(tapRow(*screen, title));
        EXPECT_EQ(hint(*screen), "请先登录") << title;
        advance(1.5);
        ui.playFramesUntilIdle();
    }
    EXPECT_TRUE(openedRoutes().empty());

    signIn();
    showAgain();
    screen->view()->layoutIfNeeded();
    for (const char* title : {"绑定手机", "账户余额", "收货地址", "我的订单"})
        EXPECT_FALSE(row(*screen, title)->isHidden()) << title;
    EXPECT_EQ(Sizes::top(*row(*screen, "消息中心")), 194.5 + 192 + 3 * pixel + 5);
    EXPECT_EQ(Sizes::top(*row(*screen, "消息中心")), Sizes::bottom(*row(*screen, "我的订单")) + 5);
    EXPECT_EQ(nameLabel(*screen)->text(), "小墨同学");
    EXPECT_EQ(rowValue(*screen, "绑定手机")->text(), "138****8000");
    EXPECT_EQ(rowValue(*screen, "账户余额")->text(), "0学习币");
    screenshot("me-signed-in");
}

TEST_F(LMPersonViewControllerTest, ThePhoneAndBalanceFollowTheirValues)
{
    signIn("138001");
    auto screen = open();
    EXPECT_EQ(rowValue(*screen, "绑定手机")->text(), "138001");
    WUser::sharedInstance()->setCellphone("13912345678");
    EXPECT_EQ(rowValue(*screen, "绑定手机")->text(), "139****5678");
    WUser::sharedInstance()->setCellphone(std::nullopt);
    EXPECT_EQ(rowValue(*screen, "绑定手机")->text(), "    未绑定手机");
    LMAccountManager::sharedInstance()->setCoin(1250);
    EXPECT_EQ(rowValue(*screen, "账户余额")->text(), "1250学习币");
    WUser::sharedInstance()->setUserName("新名字");
    EXPECT_EQ(nameLabel(*screen)->text(), "新名字");
    EXPECT_EQ(Sizes::top(*nameLabel(*screen)), Sizes::bottom(*pictureButton(*screen)) + 10);
    // A name wider than the header stays inside it, centred, on one line.
    const double oneLine = Sizes::height(*nameLabel(*screen));
    WUser::sharedInstance()->setUserName("小墨同学TheVeryLongNicknameOfALearnerWhoTypesALot2026");
    const ui::Rect name = nameLabel(*screen)->frame();
    EXPECT_GE(name.minX(), 15);
    EXPECT_LE(name.maxX(), screen->view()->bounds().width() - 15);
    EXPECT_DOUBLE_EQ(name.midX(), screen->view()->bounds().width() / 2);
    EXPECT_EQ(name.height(), oneLine);
}

TEST_F(LMPersonViewControllerTest, RowsOpenTheirScreensAndLogTheirEvents)
{
    signIn();
    auto screen = open();
    struct Case {
        const char* title;
        const char* route;  // opened to the stand-in screen, or "" when a real screen opens
        const char* event;  // "" for none
    };
    const Case cases[] = {
        {"账户余额", "lm://account", "AccountAccountTab"}, {"收货地址", "lm://address", "AccountAddressTab"},
        {"我的订单", "lm://my_order", ""},                 {"消息中心", "lm://msgCenter", "AccountMCTab"},
        {"下载中心", "lm://download_center", "AccountDownloadCenterBtn"},
        {"在线咨询", "lm://webview", ""},                  {"自助服务", "lm://webview", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        catalogtest::RouteTarget::opened.clear();
        ASSERT_TRUE(tapRow(*screen, c.title));
        ui.playFramesUntilIdle();
        EXPECT_EQ(openedRoutes(), (std::vector<std::string>{c.route}));
        if (*c.event) {
            EXPECT_EQ(eventsNamed(c.event).size(), 1u);
        }
        back();
    }
    const auto& opened = catalogtest::RouteTarget::opened;
    EXPECT_EQ(core::at(opened.back().second, "url").text(), "http://course.example.test/sw/m/1019046");

    // With downloads still running the centre opens on them.
    catalogtest::RouteTarget::opened.clear();
    server.serveFile("cdn", "/files/a.mp4", std::string(5000, 'x'), lmdemo::FileFaults::heldAfter(100));
    auto record = std::make_shared<LMRecordModel>();
    record->name = "a.mp4";
    record->downloadUrl = server.url("cdn", "/files/a.mp4");
    record->size = 5000;
    auto running = LMDownloadManager::sharedInstance()->addOperationWithRecordInfo(record, "第一课", "数学");
    ASSERT_TRUE(running);
    ASSERT_TRUE(tapRow(*screen, "下载中心"));
    ui.playFramesUntilIdle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(core::at(opened[0].second, "status").intValue(), 1);
    back();
    LMDownloadManager::sharedInstance()->deleteOperation(running);
    server.release();

    // The hotline is handed to the system, which offers to call it; only "呼叫" calls.
    for (const char* answer : {"取消", "呼叫"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(tapRow(*screen, "客服热线"));
        ui.playFramesUntilIdle();
        ASSERT_TRUE(ui.findText("取消") && ui.findText("呼叫")) << "the offer to call";
        EXPECT_EQ(ui.findAllText("400-600-1234").size(), 1u) << "the number, over the row that shows it too";
        if (std::string(answer) == "呼叫")
            screenshot("me-offer-to-call");
        EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
        ASSERT_TRUE(ui.tapText(answer));
        ui.playFramesUntilIdle();
        EXPECT_FALSE(ui.findText("呼叫"));
    }
    EXPECT_EQ(ui::Application::shared().openedURLs(), (std::vector<std::string>{"tel:400-600-1234"}));
    EXPECT_EQ(eventsNamed("AccountServiceTab").size(), 2u);

    // The avatar opens the profile when signed in, the sign-in screen otherwise.
    ASSERT_TRUE(ui.tap(pictureButton(*screen)));
    ui.playFramesUntilIdle();
    EXPECT_TRUE(ui.findText("我的账户") && ui.findText("退出登录"));
    EXPECT_EQ(eventsNamed("AccountIDBtn").size(), 1u);
}

TEST_F(LMPersonViewControllerTest, AfterSignOutTheHeaderShowsThePlaceholderAlsoForTheNextLearner)
{
    const auto picture = ui::Image::filled(ui::Color::hex(0xFF0000), {90, 90}, 2);
    server.reply("GET", "cdn", "/avatars/1.png", lmdemo::Reply::text(picture->pngData(), "image/png"));
    lmdemo::Reply slow = lmdemo::Reply::text(picture->pngData(), "image/png");
    slow.holdAfter = 0;
    server.reply("GET", "cdn", "/avatars/slow.png", slow);
    auto screen = open();
    const auto placeholder = ui::Image::named("pictures");
    const auto shown = [&] { return pictureButton(*screen)->backgroundImageForState(ui::ControlState::Normal); };
    const auto settled = [&] {
        ASSERT_TRUE(ui.playFramesUntil([] { return core::PendingWork::count() == 0; }));
        ui.playFramesUntilIdle();
    };
    // Signs out as a learner does: the profile's button signs out and closes it a second later.
    const auto signOut = [&] {
        URLAction::open("lm://profile");
        ui.playFramesUntilIdle();
        ASSERT_TRUE(ui.tapText("退出登录"));
        advance(1.1);
        ui.playFramesUntilIdle();
        ASSERT_EQ(WNavigator::navigator()->visibleViewController(), screen);
    };

    signIn();
    WUser::sharedInstance()->setUserIcon(server.url("cdn", "/avatars/1.png"));
    settled();
    ASSERT_NE(shown(), placeholder);
    ASSERT_EQ(shown()->size(), picture->size());
    signOut();
    EXPECT_EQ(shown(), placeholder);
    EXPECT_EQ(nameLabel(*screen)->text(), "立即登录");

    // The next learner has no picture of their own.
    signIn();
    showAgain();
    settled();
    EXPECT_EQ(shown(), placeholder);
    EXPECT_EQ(nameLabel(*screen)->text(), "小墨同学");
    screenshot("me-next-learner");

    // A picture still on its way when its learner signs out does not land afterwards.
    WUser::sharedInstance()->setUserIcon(server.url("cdn", "/avatars/slow.png"));
    ASSERT_TRUE(ui.playFramesUntil([&] { return !server.requests("cdn", "/avatars/slow.png").empty(); }));
    // The session ends at once (the picture's request keeps the loop from idling until it is let go).
    WUser::sharedInstance()->logout();
    loop().runUntilIdle();
    EXPECT_EQ(shown(), placeholder);
    server.release();
    settled();
    EXPECT_EQ(shown(), placeholder);
}
