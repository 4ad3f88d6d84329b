#pragma once

// The client on the demo platform as the tap tests drive it: signed in, its root on the window,
// with helpers that bring the learner to a screen and find what a person taps there.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/messages/PZPushClient.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/account/PZLoginViewController.h"
#include "app/catalog/LMCategoryListViewController.h"
#include "app/catalog/LMCourseDetailViewController.h"
#include "app/catalog/LMCourseInfoCellItem.h"
#include "app/commerce/LMAccountManager.h"
#include "app/commerce/LMMyOrderCell.h"
#include "app/commerce/LMMyOrderViewController.h"
#include "app/kit/LMLiveAlertView.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WTableViewController.h"
#include "app/live/LMLiveViewController.h"
#include "app/live/LMQuestionViewController.h"
#include "app/playback/downloads/LMDownloadCenterViewController.h"
#include "app/playback/downloads/LMDownloadCourseViewController.h"
#include "demo/DemoLive.h"
#include "platform/core/PendingWork.h"
#include "platform/net/Operation.h"
#include "platform/net/Reachability.h"
#include "platform/services/ShareSheetView.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TapGuard.h"
#include "platform/ui/TabBarController.h"
#include "testing/CourseTestSupport.h"
#include "testing/DemoClientTestSupport.h"
#include "testing/FakeMediaEngine.h"
#include "testing/LiveTestSupport.h"
#include "testing/TestTime.h"

namespace demotap {

using lmtest::UIDriver;

inline constexpr core::Seconds kFrame = 1.0 / 60;

inline std::shared_ptr<ui::ViewController> top() { return WNavigator::navigator()->visibleViewController(); }

template <class Screen>
bool topIs()
{
    return std::dynamic_pointer_cast<Screen>(top()) != nullptr;
}

// Nothing sent is still on its way back, and what came back has been handled.
inline bool answered()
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
    // A reply is in at the moment its request goes out: the clock moves a frame at a time, and
    // only while nothing is on its way back, until just before `at`. Whether all is in: a wait's
    // condition, turned with the clock still until it holds (as playUntil does).
    static bool framesUntil(core::Seconds at)
    {
        while (answered() && core::now() + kFrame < at) {
            lmtest::TestTime::advance(kFrame);
            core::RunLoop::main().runUntilIdle();
        }
        return answered();
    }
    static bool playUntil(core::Seconds at)
    {
        return lmtest::TestTime::holdClockUntil([at] { return framesUntil(at); }, 10);
    }
    // A person's tap `pause` after the last touch, frames played up to it, on the view found
    // then: whether a view took it.
    bool tapAfter(core::Seconds pause, const std::function<std::shared_ptr<ui::View>()>& view)
    {
        return playUntil(ui::TapGuard::shared().lastTouchAt() + pause) && ui.tapAfter(pause, view());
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
    // The card of the course in the list on screen.
    std::shared_ptr<ui::View> courseCard(const std::string& courseId) const
    {
        for (const auto& card : ui.findAll<LMCourseInfoCell>())
            if (auto item = std::dynamic_pointer_cast<LMCourseInfoCellItem>(card->tableViewCellItem()); item && item->courseId == courseId)
                return card;
        return nullptr;
    }
    // Course 1024 opened from its card in its zone's list.
    std::shared_ptr<LMCourseDetailViewController> courseFromItsZone()
    {
        if (!open<LMCategoryListViewController>("lm://category", {{"category", "1"}}) || !ui.tap(courseCard("1024")) || !settle())
            return nullptr;
        return std::dynamic_pointer_cast<LMCourseDetailViewController>(top());
    }
    // The download centre opened from course 1025's picker: 长难句拆解 ticked and 下载 the first
    // time, a tap on its row (downloading or downloaded) after that.
    bool centreFromThePicker()
    {
        auto detail = open<LMCourseDetailViewController>("lm://courseDetail", {{"courseId", "1025"}});
        auto picker = detail ? coursetest::openDownloadPicker(ui, detail) : nullptr;
        if (!std::dynamic_pointer_cast<LMDownloadCourseViewController>(picker) || !ui.tapText("长难句拆解") || !settle())
            return false;
        if (topIs<LMDownloadCourseViewController>()) {
            if (!ui.tap(coursetest::pickerDownloadButton(*picker)) || !settle())
                return false;
            // The downloads are added off the main thread; the centre opens once they are.
            auto alert = ui.find<LMLiveAlertView>();
            if (!alert || !ui.tap(alert->button2()) || !ui.playFramesUntil(topIs<LMDownloadCenterViewController>) || !settle())
                return false;
        }
        return topIs<LMDownloadCenterViewController>();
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
        // The screen may be pushed only once its player is made: arrived means on top and at rest.
        return ui.playFramesUntil([&] { return top() == live; }) && settle() ? live : nullptr;
    }
    // A line of the teacher's, as the class's push channel brings it.
    void teacherSays(core::Json line)
    {
        core::Json said{{"senderId", "t-1"}, {"senderNickName", "赵老师"}, {"senderRole", "1"}, {"value", ""}};
        said.update(line);
        demo.broker().publishBatch("course.example.test", "/specify", core::Json::array({lmdemo::DemoLive::chatElement(said, ++lines, core::now() * 1000)}));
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

// Signed in on the demo platform with the push channel and the stream faked, at the root.
class ClientTest : public lmtest::DemoClientTest {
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

} // namespace demotap
