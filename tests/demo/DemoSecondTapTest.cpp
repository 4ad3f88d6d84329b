#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/messages/PZPushClient.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/account/LMSettingViewController.h"
#include "app/account/PZAboutViewController.h"
#include "app/account/PZLoginViewController.h"
#include "app/catalog/LMCategoryListViewController.h"
#include "app/catalog/LMCourseDetailViewController.h"
#include "app/catalog/LMDiscoverViewController.h"
#include "app/catalog/LMNoticeBar.h"
#include "app/commerce/LMAccountManager.h"
#include "app/commerce/LMMyOrderCell.h"
#include "app/commerce/LMMyOrderViewController.h"
#include "app/commerce/LMOrderDetailViewController.h"
#include "app/commerce/LMRechargeViewController.h"
#include "app/kit/LMLiveAlertView.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WTableViewController.h"
#include "app/live/LMLiveViewController.h"
#include "app/live/LMQuestionViewController.h"
#include "demo/DemoLive.h"
#include "platform/core/PendingWork.h"
#include "platform/net/Operation.h"
#include "platform/net/Reachability.h"
#include "platform/services/ShareSheetView.h"
#include "platform/store/PaymentQueue.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/KeyboardPanel.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TapGuard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
#include "testing/DemoClientTestSupport.h"
#include "testing/FakeMediaEngine.h"
#include "testing/KeyTaps.h"
#include "testing/LiveTestSupport.h"

namespace {

using lmtest::UIDriver;

constexpr core::Seconds kFrame = 1.0 / 60;

std::shared_ptr<ui::ViewController> top() { return WNavigator::navigator()->visibleViewController(); }

template <class Screen>
bool topIs()
{
    return std::dynamic_pointer_cast<Screen>(top()) != nullptr;
}

// Nothing sent is still on its way back, and what came back has been handled.
bool answered()
{
    for (auto manager : {LMHTTPManager::baseManager(), LMHTTPManager::courseManager()})
        if (manager->client()->operationQueue()->operationCount() > 0)
            return false;
    return core::PendingWork::count() == 0;
}

// The client on the demo platform, signed in, its root on the window: what the rows drive.
struct Client {
    UIDriver& ui;
    lmdemo::DemoPlatform& demo;
    std::shared_ptr<lmtest::FakeMediaEngines> engines;
    int64_t lines = 1000;
    int orders = 0;
    core::Json unpaid;

    // Until every reply is in and handled, animations played out.
    bool settle()
    {
        return ui.playFramesUntil(answered) && ui.playFramesUntilIdle();
    }
    // Back at the root's first tab with nothing over it, and long past the last tap.
    bool home()
    {
        for (const auto& dialog : ui::DialogView::visibleDialogs())
            dialog->dismissWithClickedButtonIndex(dialog->cancelButtonIndex(), false);
        for (const auto& sheet : lmtest::viewsIn<services::ShareSheetView>(ui.window()))
            sheet->dismiss();
        WNavigator::navigator()->popToRootViewController();
        tab(0);
        core::RunLoop::main().advance(1);
        return settle();
    }
    std::shared_ptr<ui::ViewController> tab(int index) const
    {
        auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(top());
        if (!tabs)
            return nullptr;
        tabs->setSelectedIndex(index);
        return tabs->selectedViewController();
    }
    // Over what is shown now, or from home.
    template <class Screen>
    std::shared_ptr<Screen> open(const std::string& route, const core::ValueMap& query = {}, bool fromHome = true)
    {
        if (fromHome && !home())
            return nullptr;
        auto screen = std::dynamic_pointer_cast<Screen>(URLAction::openWithQuery(route, query, false));
        return screen && settle() ? screen : nullptr;
    }
    // The topmost order card with the given button shown.
    std::shared_ptr<ui::Button> orderButton(std::shared_ptr<ui::Button> (*pick)(LMMyOrderCell&)) const
    {
        std::shared_ptr<ui::Button> best;
        for (const auto& card : ui.findAll<LMMyOrderCell>())
            if (auto button = pick(*card); button && !button->isHidden() && (!best || button->convertPoint({0, 0}, nullptr).y < best->convertPoint({0, 0}, nullptr).y))
                best = button;
        return best;
    }
    // Signed out and in again: the live-now bar a tap closed comes back with the sign-in.
    bool signedInAgain()
    {
        WUser::sharedInstance()->logout();
        if (!home())
            return false;
        const auto learner = demo.learner();
        if (PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password))
            return false;
        WUser::sharedInstance()->setUserID(core::Json(learner.id));
        return settle();
    }
    // The round ↑ of a list scrolled far down: the button at the screen's right edge.
    std::shared_ptr<ui::View> scrolledToTopButton(WTableViewController& list) const
    {
        auto table = list.tableView();
        table->setContentOffset({0, std::max(0.0, table->contentSize().height - table->bounds().height())});
        ui.window()->updateIfNeeded();
        for (const auto& button : ui.findAll<ui::Button>(list.view()))
            if (button->superview() == list.view() && button->frame().maxX() == list.view()->bounds().width())
                return button;
        return nullptr;
    }
    // Course 1025's class entered over my courses, its stream playing.
    std::shared_ptr<LMLiveViewController> inTheClass()
    {
        if (!home() || !tab(1) || !settle())
            return nullptr;
        auto live = std::dynamic_pointer_cast<LMLiveViewController>(URLAction::open("lm://live/1025/102503/3"));
        if (!live || !ui.playFramesUntil([&] { return engines->last() != nullptr; }))
            return nullptr;
        engines->last()->reportLoadState(int(media::LoadState::Playable));
        engines->last()->reportPlaybackState(media::PlaybackState::Playing);
        return settle() ? live : nullptr;
    }
    // A line of the teacher's, as the class's push channel brings it.
    void teacherSays(core::Json line)
    {
        line.update({{"senderId", "t-1"}, {"senderNickName", "赵老师"}, {"senderRole", "1"}, {"value", ""}});
        demo.broker().publishBatch("course.example.test", "/specify", core::Json::array({lmdemo::DemoLive::chatElement(line, ++lines, core::now() * 1000)}));
    }
    // In the class, a new question of four options asked and open for answers.
    std::shared_ptr<LMQuestionViewController> askedAQuestion()
    {
        auto live = inTheClass();
        if (!live)
            return nullptr;
        const std::string id = "q-second-tap-" + std::to_string(lines);
        std::shared_ptr<LMQuestionViewController> panel;
        const bool asked = ui.playFramesUntil([&] {
            // Said again until the class's channel is up to hear it.
            teacherSays({{"type", "question"}, {"questionId", id}, {"questionContent", {{"num", 4}, {"answers", {"一", "二", "三", "四"}}}}});
            panel = lmtest::controllerIn<LMQuestionViewController>(live->view());
            return panel && panel->status.get() == LMQuestionStatus::Answering;
        });
        return asked && settle() ? panel : nullptr;
    }
    // 退出 asked of a class with a question open.
    bool leavingTheClass()
    {
        auto panel = askedAQuestion();
        auto live = std::dynamic_pointer_cast<LMLiveViewController>(top());
        if (!panel || !live)
            return false;
        if (livetest::Seen(*live).barsHidden() && (!ui.tap(livetest::Seen(*live).playerView()) || !settle()))
            return false;
        return ui.tap(live->wNavigationItem()->leftBarButtonItem()->customView()) && settle() && liveAlertButton("确定");
    }
    // The network lost and back with a question open: the class asks to reload.
    bool reloadAsked()
    {
        if (!askedAQuestion())
            return false;
        net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::NotReachable);
        if (!settle())
            return false;
        net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::ViaWiFi);
        return settle() && liveAlertButton("重新加载");
    }
    // The option numbered n, or with n 0 the one picked (null when none is).
    static std::shared_ptr<AnswerView> optionPicked(LMQuestionViewController& panel, int n = 0)
    {
        for (const auto& option : lmtest::viewsIn<AnswerView>(panel.view()))
            if (n ? option->tag() == n : option->type() == 2)
                return option;
        return nullptr;
    }
    // A button of the question panel, while it shows.
    std::shared_ptr<ui::Button> panelButton(const std::string& title) const
    {
        auto shown = panel();
        if (!shown)
            return nullptr;
        for (const auto& button : ui.findAll<ui::Button>(shown->view()))
            if (UIDriver::textOf(*button) == title && !button->isHidden())
                return button;
        return nullptr;
    }
    static std::shared_ptr<LMQuestionViewController> panel()
    {
        auto live = std::dynamic_pointer_cast<LMLiveViewController>(top());
        return live ? lmtest::controllerIn<LMQuestionViewController>(live->view()) : nullptr;
    }
    std::shared_ptr<ui::View> liveAlertButton(const std::string& title) const
    {
        auto alert = ui.find<LMLiveAlertView>();
        if (!alert)
            return nullptr;
        for (const auto& button : ui.findAll<ui::Button>(alert))
            if (UIDriver::textOf(*button) == title)
                return button;
        return nullptr;
    }
    // The leftmost button of the frontmost bar (its back button), or its rightmost.
    std::shared_ptr<ui::View> barButton(bool leftmost) const
    {
        auto bar = ui.find<ui::NavigationBar>();
        if (!bar)
            return nullptr;
        std::shared_ptr<ui::View> found;
        double edge = 0;
        for (const auto& button : ui.findAll<ui::Button>(bar))
            if (const double x = button->convertPoint({0, 0}, bar.get()).x; !found || (leftmost ? x < edge : x > edge)) {
                edge = x;
                found = button;
            }
        return found;
    }
    std::shared_ptr<ui::View> dialogButton(const std::string& title) const
    {
        for (const auto& dialog : ui::DialogView::visibleDialogs())
            for (int i = 0; i < dialog->numberOfButtons(); ++i)
                if (dialog->buttonTitleAtIndex(i) == title)
                    return dialog->buttonViewAtIndex(i);
        return nullptr;
    }
    // A new unpaid order of the learner's at the top of my orders, as a new sign-up leaves one:
    // a copy of the demo's first, for an item of its own, so paying one never closes the next.
    std::shared_ptr<LMMyOrderViewController> ordersWithAnUnpaidOne()
    {
        if (unpaid.is_null())
            for (const auto& order : demo.orders().orders())
                if (core::asInt(order["status"]) == 10 && unpaid.is_null())
                    unpaid = order;
        core::Json order = unpaid;
        order.erase("orderId");
        order.erase("orderTime");
        order["itemId"] = "99" + std::to_string(++orders);
        demo.orders().addOrder(order);
        return open<LMMyOrderViewController>("lm://my_order");
    }
    // The survey asked by a tap on the top card's 取消订单.
    bool survey()
    {
        if (!ordersWithAnUnpaidOne() || !ui.tap(orderButton([](LMMyOrderCell& c) { return c.cancelButton(); })))
            return false;
        return settle() && dialogButton("直接取消") != nullptr;
    }
};

// One row: how the learner gets there, the view tapped twice, and whether what the first tap
// revealed was reached.
struct Row {
    std::string name;
    std::function<bool(Client&)> arrive;
    std::function<std::shared_ptr<ui::View>(Client&)> first;
    std::function<bool(Client&)> revealedTook;
    // When the deliberate tap comes after the first.
    core::Seconds deliberate = 0.7;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row kRows[] = {
    {"MyOrdersCancelThenTheSurvey",
     [](Client& c) { return c.ordersWithAnUnpaidOne() != nullptr; },
     [](Client& c) -> std::shared_ptr<ui::View> { return c.orderButton([](LMMyOrderCell& card) { return card.cancelButton(); }); },
     [](Client& c) { return !c.dialogButton("直接取消"); }},
    {"MyOrdersCancelDirectlyThenAnotherCard",
     [](Client& c) { return c.survey(); },
     [](Client& c) { return c.dialogButton("直接取消"); },
     [](Client&) { return topIs<LMOrderDetailViewController>(); },
     // The 取消成功 hint holds the list for a second.
     1.1},
    {"BackArrowThenTheRevealedBackArrow",
     [](Client& c) { return c.open<ui::ViewController>("lm://setting") && c.open<ui::ViewController>("lm://about", {}, false); },
     [](Client& c) { return c.barButton(true); },
     [](Client&) { return !topIs<LMSettingViewController>() && !topIs<PZAboutViewController>(); }},
    {"GuideEnterThenACourseCard",
     [](Client& c) { return c.open<ui::ViewController>("lm://new_guide") != nullptr; },
     [](Client& c) { return c.ui.findText("立即体验"); },
     [](Client&) { return topIs<LMCourseDetailViewController>(); }},
    {"LiveNowBarCloseThenTheCardUnder",
     [](Client& c) { return c.signedInAgain() && c.ui.playFramesUntil([&] { return c.ui.find<LMNoticeBar>() != nullptr; }) && c.settle(); },
     [](Client& c) -> std::shared_ptr<ui::View> { auto bar = c.ui.find<LMNoticeBar>(); return bar ? bar->closeButton() : nullptr; },
     [](Client&) { return topIs<LMCourseDetailViewController>(); }},
    {"RechargeNoticeThenThe128CoinsRow",
     [](Client& c) { return c.open<LMRechargeViewController>("lm://recharge", {{"courseSalePrice", 5000}}) && c.dialogButton("知道了"); },
     [](Client& c) { return c.dialogButton("知道了"); },
     [](Client&) { return !store::PaymentQueue::defaultQueue().transactions().empty(); }},
    {"RechargeGoSignUpThenAZoneTile",
     [](Client& c) { return c.open<LMRechargeViewController>("lm://recharge", {{"courseSalePrice", 100}}) && c.dialogButton("去报名"); },
     [](Client& c) { return c.dialogButton("去报名"); },
     [](Client&) { return !topIs<ui::TabBarController>() && !topIs<LMRechargeViewController>(); }},
    {"DiscoverScrollToTopThenACourseCard",
     [](Client& c) { return c.home(); },
     [](Client& c) {
         auto discover = std::dynamic_pointer_cast<LMDiscoverViewController>(c.tab(0));
         return discover ? c.scrolledToTopButton(*discover) : nullptr;
     },
     [](Client&) { return topIs<LMCourseDetailViewController>(); }},
    {"ZoneListScrollToTopThenACourseCard",
     [](Client& c) { return c.open<LMCategoryListViewController>("lm://category", {{"category", "1"}}) != nullptr; },
     [](Client& c) {
         auto list = std::dynamic_pointer_cast<LMCategoryListViewController>(top());
         return list ? c.scrolledToTopButton(*list) : nullptr;
     },
     [](Client&) { return topIs<LMCourseDetailViewController>(); }},
    {"LiveAlertCancelThenAQuestionOption",
     [](Client& c) { return c.leavingTheClass(); },
     [](Client& c) { return c.liveAlertButton("取消"); },
     [](Client&) { auto panel = Client::panel(); return panel && Client::optionPicked(*panel); }},
    {"LiveAlertReloadThenAQuestionOption",
     [](Client& c) { return c.reloadAsked(); },
     [](Client& c) { return c.liveAlertButton("重新加载"); },
     [](Client&) { auto panel = Client::panel(); return panel && Client::optionPicked(*panel); }},
    {"ShareThenTheSheetsBackdrop",
     [](Client& c) { return c.open<LMCourseDetailViewController>("lm://courseDetail", {{"courseId", "1024"}}) != nullptr; },
     [](Client& c) { return c.barButton(false); },
     [](Client& c) { return !c.ui.find<services::ShareSheetView>(); }},
};

class DemoSecondTapTest : public lmtest::DemoClientTest, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        DemoClientTest::SetUp();
        AppDelegate().thirdSSOConfig();
        client.engines = lmtest::installFakeMediaEngines();
        LMSettings::shared().setText("pushMqttPort", std::to_string(demo.broker().port()));
        PZPushClient::sharedInstance()->sendPushInfoToServer("demo-second-tap");
        net::Reachability::shared().setFakeStatus(net::ReachabilityStatus::ViaWiFi);
        signIn();
        URLAction::open("lm://root");
        // The sign-in announced, so the balance and the coin packages are in.
        PZLoginViewController::loadUserStatus();
        ASSERT_TRUE(ui.playFramesUntil([] { return LMAccountManager::sharedInstance()->coin() > 0 && !LMAccountManager::sharedInstance()->products().empty(); }));
        ASSERT_TRUE(client.settle());
    }

    Client client{ui, demo, nullptr, 1000, 0, nullptr};
};

} // namespace

// The learner's first tap reveals something under the finger and every reply comes at once; the
// second tap of a double tap, 40 to 450 ms later at the same point, goes nowhere. A deliberate tap
// 0.7 s after the first is a new one and reaches what was revealed.
TEST_P(DemoSecondTapTest, ASecondTapNeverReachesWhatTheFirstRevealed)
{
    const Row& row = GetParam();
    for (const core::Seconds gap : {0.04, 0.15, 0.25, 0.35, 0.45, row.deliberate}) {
        SCOPED_TRACE(testing::Message() << row.name << " at " << gap * 1000 << " ms");
        ASSERT_TRUE(row.arrive(client)) << ui.dumpTree();
        auto first = row.first(client);
        ASSERT_TRUE(first) << ui.dumpTree();
        // A reply is in at the moment its request goes out: the clock moves a frame at a time,
        // and only while nothing is on its way back, until just before the second tap.
        const core::Seconds start = core::now();
        const auto repliesAtOnce = [&] {
            while (answered() && core::now() + kFrame < start + gap) {
                advance(kFrame);
                loop().runUntilIdle();
            }
            return answered();
        };
        ASSERT_TRUE(ui.doubleTap(first, gap, repliesAtOnce)) << ui.dumpTree();
        ASSERT_TRUE(client.settle());
        EXPECT_EQ(row.revealedTook(client), gap > 0.5) << ui.dumpTree();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DemoSecondTapTest, ::testing::ValuesIn(kRows), [](const auto& info) { return info.param.name; });

// A triple tap 250 or 300 ms apart where the first starts a transition, a dialog's fade or a
// reply: the second lands in it, the third after it, and neither reaches what the first revealed.
class DemoThirdTapTest : public DemoSecondTapTest {};

TEST_P(DemoThirdTapTest, AThirdTapNeverReachesWhatTheFirstRevealed)
{
    const Row& row = GetParam();
    for (const core::Seconds gap : {0.25, 0.3}) {
        SCOPED_TRACE(testing::Message() << row.name << " at " << gap * 1000 << " ms");
        ASSERT_TRUE(row.arrive(client)) << ui.dumpTree();
        auto first = row.first(client);
        ASSERT_TRUE(first) << ui.dumpTree();
        const auto repliesAtOnce = [&](core::Seconds tapAt) {
            while (answered() && core::now() + kFrame < tapAt) {
                advance(kFrame);
                loop().runUntilIdle();
            }
            return answered();
        };
        ASSERT_TRUE(ui.tapBurst(first, 3, gap, repliesAtOnce)) << ui.dumpTree();
        ASSERT_TRUE(client.settle());
        EXPECT_FALSE(row.revealedTook(client)) << ui.dumpTree();
    }
}

std::vector<Row> rowsThatTakeTime()
{
    static const std::set<std::string> names{"MyOrdersCancelThenTheSurvey", "MyOrdersCancelDirectlyThenAnotherCard",
                                             "BackArrowThenTheRevealedBackArrow", "GuideEnterThenACourseCard",
                                             "RechargeNoticeThenThe128CoinsRow", "RechargeGoSignUpThenAZoneTile",
                                             "LiveAlertCancelThenAQuestionOption", "LiveAlertReloadThenAQuestionOption"};
    std::vector<Row> rows;
    for (const auto& row : kRows)
        if (names.count(row.name))
            rows.push_back(row);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, DemoThirdTapTest, ::testing::ValuesIn(rowsThatTakeTime()), [](const auto& info) { return info.param.name; });

class DemoKeyTapsTest : public lmtest::DemoClientTest {};

// Fast typing on the drawn keyboard is taps on one view: none is taken for a second tap.
TEST_F(DemoKeyTapsTest, KeysTapped30msApartTypeEveryCharacter)
{
    ASSERT_TRUE(URLAction::open("lm://login"));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tapText("Kelvora通行证登录"));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tapText("Kelvora邮箱")) << ui.dumpTree();
    ui.playFramesUntilIdle();
    std::shared_ptr<ui::TextField> field;
    for (const auto& f : ui.findAll<ui::TextField>())
        if (f->isFirstResponder())
            field = f;
    ASSERT_TRUE(field) << ui.dumpTree();
    ASSERT_TRUE(ui.find<ui::KeyboardPanel>());
    // Letters, then digits behind 123, then back: every key of the burst types.
    ASSERT_TRUE(lmtest::tapKeys(ui, "demo1234", 0.03));
    EXPECT_EQ(field->text(), "demo1234");
    ASSERT_TRUE(lmtest::tapKeys(ui, "Ab9x", 0.12));
    EXPECT_EQ(field->text(), "demo1234Ab9x");
}

namespace {
class DemoLiveTapsTest : public DemoSecondTapTest {};
} // namespace

// Typing on the drawn keys every 0.2 s as the class's question comes up where the keys were: the
// panel takes none of the taps of its first moments, so its 退出答题 is never tapped unseen.
TEST_F(DemoLiveTapsTest, KeyTapsAsAQuestionArrivesNeverReachItsPanel)
{
    auto live = client.inTheClass();
    ASSERT_TRUE(live);
    ASSERT_TRUE(ui.tap(livetest::Seen(*live).chatBar()->textField())) << ui.dumpTree();
    ASSERT_TRUE(client.settle());
    ASSERT_TRUE(ui.find<ui::KeyboardPanel>()) << ui.dumpTree();
    advance(1);
    std::vector<ui::Point> keys;
    for (const char* cap : {"z", "x", "c", "v"}) {
        auto key = lmtest::keyCap(ui, cap);
        ASSERT_TRUE(key) << cap;
        keys.push_back(key->convertPoint(key->bounds().center(), nullptr));
    }
    auto window = ui.window();
    std::shared_ptr<LMQuestionViewController> panel;
    bool underTheFinger = false;
    for (int i = 0, seen = 0; i < 60 && seen < 2; ++i) {
        const ui::Point p = keys[size_t(i) % keys.size()];
        if ((panel = Client::panel())) {
            ++seen;
            auto hit = window->hitTest(p);
            underTheFinger = underTheFinger || (hit && hit->isDescendantOf(panel->view().get()));
        }
        window->tap(p);
        if (!panel && i >= 2)
            client.teacherSays({{"type", "question"}, {"questionId", "q-typing"}, {"questionContent", {{"num", 4}, {"answers", {"一", "二", "三", "四"}}}}});
        for (int frame = 0; frame < 12; ++frame) {
            advance(kFrame);
            loop().runUntilIdle();
        }
    }
    ASSERT_TRUE(panel) << ui.dumpTree();
    EXPECT_TRUE(underTheFinger) << "the panel came up under the typing finger";
    EXPECT_EQ(Client::panel(), panel) << "退出答题 was tapped unseen";
    EXPECT_EQ(panel->status.get(), LMQuestionStatus::Answering);
}

// The quit alert fading out after 取消 takes every touch: a tap 0.15 s later and away from its
// buttons reaches nothing under it.
TEST_F(DemoLiveTapsTest, TheLiveAlertFadingOutTakesEveryTouch)
{
    ASSERT_TRUE(client.leavingTheClass()) << ui.dumpTree();
    auto panel = Client::panel();
    ASSERT_TRUE(panel);
    // The lowest option, clear of the alert's box.
    auto option = Client::optionPicked(*panel, 4);
    ASSERT_TRUE(option);
    const ui::Point p = option->convertPoint(option->bounds().center(), nullptr);
    ASSERT_TRUE(ui.tap(client.liveAlertButton("取消")));
    EXPECT_FALSE(ui.tapAtAfter(0.15, p));
    ASSERT_TRUE(client.settle());
    EXPECT_FALSE(Client::optionPicked(*panel)) << ui.dumpTree();
    ASSERT_TRUE(ui.tapAt(p));
    ASSERT_TRUE(client.settle());
    EXPECT_EQ(Client::optionPicked(*panel), option) << "once it has gone, the same tap picks the option";
}
