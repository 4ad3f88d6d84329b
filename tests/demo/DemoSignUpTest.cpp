#include "app/Classes/Session/WUser.h"
#include "app/account/PZLoginViewController.h"
#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/commerce/LMAccountManager.h"
#include "app/commerce/LMAddressCell.h"
#include "app/commerce/LMAddressEditViewController.h"
#include "app/commerce/LMAddressManager.h"
#include "app/commerce/LMCourseAddressCellItem.h"
#include "app/commerce/LMPurchaseCourseViewController.h"
#include "app/catalog/LMCourseDetailViewController.h"
#include "app/commerce/LMFreeSubmitViewController.h"
#include "app/commerce/LMSubmitBtnCellItem.h"
#include "app/frame/AppDelegate.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WLabel.h"
#include "app/kit/WNavigator.h"
#include "demo/DemoPlatform.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/net/Operation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/LeaveScreen.h"
#include "testing/CourseTestSupport.h"
#include "testing/UIDriver.h"

namespace {

using Json = core::Json;

class DemoSignUpTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        demo.start();
    }
    Json request(const std::string& method, const std::string& path, const Json& parameters)
    {
        std::optional<Json> reply;
        bool done = false;
        auto complete = [&](auto&, const std::optional<Json>& r, auto&) {
            reply = r;
            done = true;
        };
        auto base = LMHTTPManager::baseManager();
        if (method == "GET")
            base->GET(path, parameters, complete);
        else
            base->POST(path, parameters, complete);
        holdClockUntil([&] { return done; });
        return reply.value_or(nullptr);
    }
    // The demo learner's session, as the mail sign-in leaves it.
    void signIn()
    {
        const auto learner = demo.learner();
        ASSERT_FALSE(PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password));
    }
    Json paid(const std::string& courseId, const Json& text)
    {
        return request("GET", "course/app/appPaySubmit.json", {{"courseId", courseId}, {"json", text.dump()}});
    }
    Json isBuy(const std::string& courseId)
    {
        std::optional<Json> reply;
        LMHTTPManager::courseManager()->GET("detail.json", {{"courseId", courseId}}, [&](auto&, const std::optional<Json>& r, auto&) {
            reply = r.value_or(Json());
        });
        holdClockUntil([&] { return reply.has_value(); });
        return core::at(core::at(*reply, "data"), "isBuy");
    }

    bool idle() const
    {
        auto base = LMHTTPManager::baseManager()->client()->operationQueue();
        auto course = LMHTTPManager::courseManager()->client()->operationQueue();
        return base->operationCount() == 0 && course->operationCount() == 0;
    }
    // The learner with a bound phone signs up for a course from its detail, pushed over the root,
    // as a person does: the bar's button, then "确认报名" on the form; the free course 1026, or the
    // paid 1027 whose materials go to an address the learner adds from the form first. Returns the
    // detail once the sign-up is in and "报名成功" shows; `updates` counts the detail's reloads.
    // With `secondClick`, "确认报名" is clicked again that long after the first, its reply held till then.
    std::shared_ptr<LMCourseDetailViewController> signUpFromTheDetail(const std::string& courseId = "1026", core::Seconds secondClick = 0)
    {
        signIn();
        auto user = WUser::sharedInstance();
        user->setUserID(core::Json("20260001"));
        user->setCellphone("13800138000");
        auto nav = WNavigator::navigator();
        AppDelegate().setupURLMap();
        // A screen under the detail, as a tab's list is: leaving the form must not take the detail too.
        URLAction::open("lm://about");
        nav->window()->makeKeyAndVisible();
        observing += core::NotificationCenter::defaultCenter().addObserver("updateCourse", nullptr, [this](const core::Notification&) { ++updates; });

        auto detail = std::dynamic_pointer_cast<LMCourseDetailViewController>(URLAction::openWithQuery("lm://courseDetail", {{"courseId", courseId}}));
        if (!detail || !ui.playFramesUntil([&] { return coursetest::showsCourse(*detail) && idle(); }))
            return nullptr;
        ui.playFramesUntilIdle();
        if (!coursetest::signUpBarShown(*detail) || !ui.tap(coursetest::signUpButton(*detail)))
            return nullptr;
        if (!ui.playFramesUntil([&] { return ui.find<LMSubmitBtnCell>() && idle(); }))
            return nullptr;
        ui.playFramesUntilIdle();
        auto form = std::dynamic_pointer_cast<LMSubmitFormViewController>(detail->navigationController()->topViewController());
        if (!form || (ui.find<LMCourseAddressCell>() && !addAnAddressFrom(*form)))
            return nullptr;
        // A paid form asks for a recharge until the balance is in.
        if (!ui.playFramesUntil([] { return LMAccountManager::sharedInstance()->coin() > 0; }))
            return nullptr;
        if (secondClick > 0) {
            const char* path = courseId == "1026" ? "/pay/freeSubmit/1026.json" : "/course/app/appPaySubmit.json";
            demo.server().injectFault("course", lmdemo::Fault::stall(), 1, path);
            auto button = ui.find<LMSubmitBtnCell>()->submitBtn();
            const ui::Point point = button->convertPoint(button->bounds().center(), nullptr);
            if (!ui.tap(button))
                return nullptr;
            if (!ui.playFramesUntil([&] { return demo.server().heldReplies() > 0; }))
                return nullptr;
            advance(secondClick);
            ui.tapAt(point);
            demo.server().release();
        } else if (!ui.tap(ui.find<LMSubmitBtnCell>()->submitBtn()))
            return nullptr;
        if (!ui.playFramesUntil([&] { return demo.signUp().signedUp(courseId) && idle(); }))
            return nullptr;
        return detail;
    }
    // From the form's address row: the address book, its add button, the fields filled and saved;
    // the learner leaves before the new address's screen closes itself, and the book for the form.
    bool addAnAddressFrom(LMSubmitFormViewController& form)
    {
        auto settled = [&] { return ui.playFramesUntil([&] { return idle(); }) && ui.playFramesUntilIdle(); };
        if (!ui.tap(ui.find<LMCourseAddressCell>()) || !settled())
            return false;
        auto add = ui.find<LMAddressButtonCell>();
        if (!add || !ui.tap(lmtest::viewIn<ui::Button>(add)) || !settled())
            return false;
        auto edit = std::dynamic_pointer_cast<LMAddressEditViewController>(form.navigationController()->topViewController());
        if (!edit)
            return false;
        const auto fields = lmtest::viewsIn<ui::TextField>(edit->view());
        if (fields.size() < 2 || !ui.typeText(fields[0], "韩梅梅") || !ui.typeText(fields[1], "13712345678") ||
            !ui.typeText(lmtest::viewIn<ui::TextView>(edit->view()), "学院路2号"))
            return false;
        // The region comes from wheels; their turns have tests of their own.
        for (const auto& title : lmtest::viewsIn<WLabel>(edit->view()))
            if (title->text() == "所在地区")
                for (const auto& label : lmtest::viewsIn<WLabel>(title->superview()))
                    if (label != title)
                        label->setText("北京 北京市 海淀区");
        const size_t added = demo.server().requests("course", "/user/address/addUserAddress.json").size();
        if (!ui.tapText("保存") || !ui.playFramesUntil([&] { return demo.server().requests("course", "/user/address/addUserAddress.json").size() > added && idle(); }))
            return false;
        advance(0.5);
        if (!ui.tapBack() || !settled() || form.navigationController()->topViewController() == edit || !ui.tapBack() || !settled())
            return false;
        advance(1);
        return form.navigationController()->topViewController().get() == &form && ui.find<LMSubmitBtnCell>();
    }

    lmdemo::DemoPlatform demo;
    lmtest::UIDriver ui;
    int updates = 0;
    core::Lifetime observing;
};

} // namespace

TEST_F(DemoSignUpTest, TheSummaryNamesPriceAndWhetherMaterialsGoOut)
{
    Json summary = request("POST", "course/app/pay.json", {{"courseId", "1024"}});
    EXPECT_EQ(summary["data"]["courseTitle"], "雅思7分冲刺精品班");
    EXPECT_EQ(summary["data"]["courseSalePrice"], 1299);
    EXPECT_EQ(summary["data"]["address"], true);
    EXPECT_EQ(request("POST", "course/app/pay.json", {{"courseId", "1026"}})["data"]["address"], false);
    EXPECT_EQ(request("POST", "course/app/pay.json", {{"courseId", "../learner"}})["error"], "课程不存在");
}

TEST_F(DemoSignUpTest, APaidSignUpChecksItsTextDebitsCoinsAndAddsTheOrder)
{
    const Json signedOut = paid("1027", {{"mobile", "13800138000"}, {"price", "399"}});
    EXPECT_EQ(signedOut["error"], "请先登录");
    signIn();
    int debited = 0;
    std::string record;
    bool enough = false;
    demo.signUp().setDebit([&](int coins, const std::string& text) {
        if (!enough)
            return false;
        debited += coins;
        record = text;
        return true;
    });
    const Json address = {{"name", "李雷"}, {"mobile", "13912345678"}, {"province", "北京市"}, {"address", "中关村大街1号"}};
    const size_t orders = demo.orders().orders().size();
    struct Case {
        const char* name;
        Json text;
        const char* error;
    };
    const Case refusals[] = {
        {"no phone", {{"price", "399"}, {"address", address}}, "请先绑定手机号"},
        {"another price", {{"mobile", "13800138000"}, {"price", "1"}, {"address", address}}, "课程价格已变化，请刷新后重试"},
        {"no address", {{"mobile", "13800138000"}, {"price", "399"}}, "请先设定收货地址"},
        {"too few coins", {{"mobile", "13800138000"}, {"price", "399"}, {"address", address}}, "学习币余额不足"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        Json reply = paid("1027", c.text);
        EXPECT_EQ(reply["status"], 0);
        EXPECT_EQ(reply["error"], c.error);
    }
    EXPECT_EQ(demo.orders().orders().size(), orders);
    EXPECT_EQ(isBuy("1027"), 0);

    enough = true;
    const Json text = {{"mobile", "13800138000"}, {"price", "399"}, {"address", address}};
    EXPECT_EQ(paid("1027", text)["status"], 1);
    EXPECT_EQ(debited, 399);
    EXPECT_EQ(record, "报名：留学文书写作指导");
    const Json order = demo.orders().orders().front();
    EXPECT_EQ(order["itemId"], "1027");
    EXPECT_EQ(order["status"], 11);
    EXPECT_EQ(order["address"]["name"], "李雷");
    EXPECT_EQ(isBuy("1027"), 1);
    EXPECT_EQ(paid("1027", text)["error"], "您已报名该课程");
    EXPECT_EQ(debited, 399) << "no second debit";
}

TEST_F(DemoSignUpTest, AFreeSignUpTakesOnlyFreeCoursesOnce)
{
    const Json text = {{"json", R"({"mobile":"13800138000"})"}};
    EXPECT_EQ(request("POST", "pay/freeSubmit/1026.json", text)["info"], "请先登录");
    signIn();
    EXPECT_EQ(request("POST", "pay/freeSubmit/1024.json", text)["info"], "该课程需要付费报名");
    EXPECT_EQ(request("POST", "pay/freeSubmit/1026.json", {{"json", "{}"}})["info"], "请先绑定手机号");
    EXPECT_EQ(request("POST", "pay/freeSubmit/1026.json", text)["success"], 1);
    EXPECT_EQ(demo.orders().orders().front()["itemId"], "1026");
    EXPECT_EQ(isBuy("1026"), 1);
    EXPECT_EQ(request("POST", "pay/freeSubmit/1026.json", text)["info"], "您已报名该课程");
}

TEST_F(DemoSignUpTest, AFreeSignUpFromTheCourseDetailLeavesTheCourseBought)
{
    auto detail = signUpFromTheDetail();
    ASSERT_TRUE(detail);
    advance(1);
    ASSERT_TRUE(ui.playFramesUntil([&] { return detail->navigationController()->topViewController() == detail && idle(); }));
    ui.playFramesUntilIdle();
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(coursetest::signUpBarHidden(*detail)) << "bought: no sign-up bar";
    EXPECT_EQ(demo.orders().orders().front()["itemId"], "1026");
}

namespace {

using lmtest::Leave;
struct LeaveCase {
    core::Seconds at; // after "报名成功" shows
    Leave how;
    int clicks = 1; // on "确认报名"
    core::Seconds gap = 0.12; // between the clicks; for course 1027 the second comes before the reply
    const char* course = "1026"; // 1027 is paid, with an address added from its form first
};

// "0.8 s, EdgeDrag" in a failure's message, in place of the bytes.
void PrintTo(const LeaveCase& c, std::ostream* out)
{
    *out << c.at << " s, " << lmtest::leaveName(c.how);
    if (c.clicks > 1)
        *out << ", " << c.clicks << " clicks " << c.gap << " s apart";
    *out << ", course " << c.course;
}

class DemoSignUpLeaveTest : public DemoSignUpTest, public ::testing::WithParamInterface<LeaveCase> {};

} // namespace

// The form closes itself a second after "报名成功". A learner who leaves it before then takes
// one screen away, not the detail under it as well, and the detail still hears of the sign-up.
TEST_P(DemoSignUpLeaveTest, LeavingAfterTheSuccessHintClosesOnlyTheFormAndTheDetailShowsTheCourseBought)
{
    const auto [at, how, clicks, gap, course] = GetParam();
    const bool paidCourse = std::string(course) == "1027";
    auto detail = signUpFromTheDetail(course, paidCourse && clicks == 2 ? gap : 0);
    ASSERT_TRUE(detail);
    auto nav = detail->navigationController();
    const size_t depth = nav->viewControllers().size();
    ASSERT_EQ(depth, 3u) << "a screen, the detail and the form";
    const auto button = ui.find<LMSubmitBtnCell>()->submitBtn();
    const ui::Point point = button->convertPoint(button->bounds().center(), nullptr);
    core::Seconds spent = 0;
    for (int click = 1; click < clicks && !paidCourse; ++click, spent += gap) {
        advance(gap);
        ASSERT_TRUE(ui.tapAt(point));
    }
    advance(at - spent);
    // At the second itself the form's own close has begun, and the window takes no touches while
    // it slides: the way the learner takes may find nothing to take.
    const bool left = lmtest::leaveScreen(ui, how);
    if (at < 1) {
        ASSERT_TRUE(left);
    }
    ui.playFramesUntilIdle();
    advance(1.5);
    ASSERT_TRUE(ui.playFramesUntil([&] { return idle(); }));
    ui.playFramesUntilIdle();
    EXPECT_EQ(nav->viewControllers().size(), depth - 1);
    EXPECT_TRUE(nav->topViewController() == detail) << "the detail is shown";
    EXPECT_EQ(updates, 1) << "the detail hears of the sign-up once";
    EXPECT_TRUE(coursetest::signUpBarHidden(*detail)) << "bought: no sign-up bar";
}

INSTANTIATE_TEST_SUITE_P(Times, DemoSignUpLeaveTest,
                         ::testing::Values(LeaveCase{0.25, Leave::Back}, LeaveCase{0.25, Leave::EdgeDrag}, LeaveCase{0.25, Leave::Escape},
                                           LeaveCase{0.5, Leave::Back}, LeaveCase{0.5, Leave::EdgeDrag}, LeaveCase{0.5, Leave::Escape},
                                           LeaveCase{0.8, Leave::Back}, LeaveCase{0.8, Leave::EdgeDrag}, LeaveCase{0.8, Leave::Escape},
                                           LeaveCase{1.5, Leave::Stay}, LeaveCase{0.5, Leave::Back, 3}, LeaveCase{0.5, Leave::EdgeDrag, 3},
                                           LeaveCase{0.5, Leave::Escape, 3}, LeaveCase{1.0, Leave::Back}, LeaveCase{1.0, Leave::EdgeDrag},
                                           LeaveCase{1.0, Leave::Escape}, LeaveCase{0.4, Leave::EdgeDrag, 2, 0.35, "1027"}),
                         [](const auto& info) {
                             const auto& c = info.param;
                             return lmtest::leaveCaseName(c.at, c.how) + (c.clicks > 1 ? "_" + std::to_string(c.clicks) + "Clicks" : "") +
                                    (std::string(c.course) != "1026" ? "_Course" + std::string(c.course) : "");
                         });

namespace {

// Signs the demo learner in as the program's sign-in does: the account server's session, then
// the user status and the addresses asked side by side, one of the two replies held back until
// the other has landed. Then the paid sign-up of a course with printed materials, from its form.
void signInThenPaySignUpWithMaterials(lmdemo::DemoPlatform& demo, const std::string& heldPath,
                                      const std::string& otherPath)
{
    auto nav = WNavigator::navigator();
    nav->urlMap().add("lm://root", "RouteTarget");
    AppDelegate().setupURLMap();
    URLAction::open("lm://root");
    nav->window()->makeKeyAndVisible();
    lmtest::UIDriver ui;
    auto idle = [&] { return LMHTTPManager::baseManager()->client()->operationQueue()->operationCount() == 0; };
    // Running before the sign-in, as in the program.
    auto addresses = LMAddressManager::sharedInstance();
    LMAccountManager::sharedInstance();
    ASSERT_TRUE(ui.playFramesUntil(idle));

    const auto learner = demo.learner();
    ASSERT_FALSE(PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password));
    auto& server = demo.server();
    server.injectFault("course", lmdemo::Fault::stall(), 1, heldPath);
    const size_t held = server.requests("course", heldPath).size(), other = server.requests("course", otherPath).size();
    PZLoginViewController::loadUserStatus();
    addresses->updateAddressItem();
    ASSERT_TRUE(ui.playFramesUntil([&] { return server.requests("course", heldPath).size() > held && server.requests("course", otherPath).size() > other; }));
    // The other reply lands and its completion runs while the held one waits.
    ASSERT_TRUE(ui.playFramesUntil([&] { return LMHTTPManager::baseManager()->client()->operationQueue()->operationCount() == 1; }));
    core::RunLoop::main().runUntilIdle();
    server.release();
    ASSERT_TRUE(ui.playFramesUntil(idle));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(addresses->defaultAddressItem.get()) << "the same learner's addresses are kept";
    ASSERT_TRUE(ui.playFramesUntil([] { return LMAccountManager::sharedInstance()->coin() > 0; }));

    auto form = std::dynamic_pointer_cast<LMPurchaseCourseViewController>(URLAction::openWithQuery("lm://purchase", {{"courseId", "1027"}}));
    ASSERT_TRUE(form);
    ASSERT_TRUE(ui.playFramesUntil([&] { return ui.find<LMSubmitBtnCell>() && idle(); }));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tap(ui.find<LMSubmitBtnCell>()->submitBtn()));
    auto hud = [&] {
        auto shown = ui::ProgressHUD::HUDForView(form->view());
        return shown ? shown->detailsLabelText() : std::string();
    };
    ASSERT_TRUE(ui.playFramesUntil([&] { return demo.signUp().signedUp("1027") && idle(); })) << hud();
    const Json order = demo.orders().orders().front();
    EXPECT_EQ(order["itemId"], "1027");
    EXPECT_EQ(core::asText(order["address"]["id"]), core::asText(demo.orders().defaultAddress()["id"]));
}

} // namespace

TEST_F(DemoSignUpTest, TheAddressesOutliveTheStatusRefreshThatFollowsTheSignIn)
{
    signInThenPaySignUpWithMaterials(demo, "/user/address/getUserAllAddress.json", "/api/user_status.jsonp");
}

TEST_F(DemoSignUpTest, TheAddressesLandBeforeTheStatusRefresh)
{
    signInThenPaySignUpWithMaterials(demo, "/api/user_status.jsonp", "/user/address/getUserAllAddress.json");
}
