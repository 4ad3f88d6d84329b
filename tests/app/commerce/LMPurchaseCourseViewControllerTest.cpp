/*
 * Tests the purchase form: its rows built from the course summary, the phone and default-address
 * rows, the gating of a submission by phone, address and coin balance, the JSON text sent, and how
 * the screen handles replies to a submission and a failed summary. The SignUpTest base opens the
 * screen with a summary reply, and the fixture keeps it in `screen` for the helpers. A test stubs
 * the submit endpoint with replyToSubmission before calling submit. submit taps the button and
 * settles, and the test then counts requests on the fake server.
 */
#include "app/commerce/LMCourseAddressCellItem.h"
#include "app/commerce/LMCourseRemindCellItem.h"
#include "app/commerce/LMPurchaseCourseViewController.h"
#include "app/commerce/LMSubmitBtnCellItem.h"
#include "platform/ui/NavigationController.h"
#include "testing/SignUpTestSupport.h"

using catalogtest::RouteTarget;
using signuptest::Json;

namespace {

// The endpoint whose requests are counted and whose reply is stubbed.
const char* const kSubmitPath = "/course/app/appPaySubmit.json";

// The name holds a quote and a backslash, so the sign-up JSON must escape both for the text to
// parse back to the same name.
const Json kAddress = {{"id", "31"},         {"default", true},        {"name", "李\"雷\\"},  {"mobile", "13912345678"},
                       {"province", "北京市"}, {"area", "北京市"},        {"city", "海淀区"},     {"address", "中关村大街1号"}};

class LMPurchaseCourseViewControllerTest : public signuptest::SignUpTest {
protected:
    std::shared_ptr<LMPurchaseCourseViewController> open(const Json& summaryReply = signuptest::summary())
    {
        screen = SignUpTest::open<LMPurchaseCourseViewController>("lm://purchase", summaryReply);
        return screen;
    }
    size_t submissions() const { return server.requests("course", kSubmitPath).size(); }
    // Taps the green button and lets any request finish.
    void submit()
    {
        const size_t before = submissions();
        auto button = ui.find<LMSubmitBtnCell>();
        ASSERT_TRUE(button);
        ASSERT_TRUE(ui.tap(button->submitBtn()));
        // The predicate is always true, so this settles only as far as settle itself goes before
        // returning.
        settle([&] { return true; });
        (void)before;
    }
    void replyToSubmission(lmdemo::Reply reply) { server.reply("GET", "course", kSubmitPath, std::move(reply)); }

    std::shared_ptr<LMPurchaseCourseViewController> screen;
};

} // namespace

TEST_F(LMPurchaseCourseViewControllerTest, TheSummaryBuildsTheFormWithTheAddressRowOnlyWhenMaterialsAreSent)
{
    struct Case {
        Json address;
        std::vector<std::string> rows;
    };
    const std::vector<std::string> plain = {"LMSubmitCell", "LMCourseRemindCell", "LMCustomEmptyCell", "LMSubmitBtnCell"};
    const std::vector<std::string> withAddress = {"LMSubmitCell", "LMCourseRemindCell", "LMCourseAddressCell", "LMCustomEmptyCell",
                                                  "LMSubmitBtnCell"};
    // The summary's first argument is passed as null, false, true and 1. Only true and 1 add the
    // address row, so a non-zero number counts as sending materials.
    const Case cases[] = {{nullptr, plain}, {false, plain}, {true, withAddress}, {1, withAddress}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.dump());
        open(signuptest::summary(c.address, 29.9));
        // The course id goes out as a form value of the summary request.
        EXPECT_EQ(server.requests("course", signuptest::kSummaryPath).back().formValue("courseId"), "1024");
        EXPECT_EQ(screen->navigationItem()->title(), "确认报名");
        EXPECT_EQ(rowClasses(*screen), c.rows);
        auto course = ui.find<LMSubmitCell>();
        ASSERT_TRUE(course);
        EXPECT_EQ(course->titleLabel()->text(), "雅思7分冲刺");
        // The fee uses the full-width ￥ and prints 29.9 without padding, unlike the ¥99.00 style
        // on the detail screen.
        EXPECT_EQ(course->feeLabel()->text(), "￥29.9");
        // The image's y works out to 135 - 19 - 100 = 16.
        EXPECT_EQ(course->imgView()->frame(), (ui::Rect{18, 135 - 19 - 100, 93, 100}));
        auto remind = ui.find<LMCourseRemindCell>();
        ASSERT_TRUE(remind);
        EXPECT_EQ(remind->titleLabel()->text(), "开课提醒");
        EXPECT_EQ(remind->bindLabel()->text(), "138****8000");
        // Going back closes the form, so each case opens a new one. The view tree is printed if
        // the back tap fails.
        ASSERT_TRUE(ui.tapBack()) << ui.dumpTree();
        ui.playFramesUntilIdle();
    }
}

TEST_F(LMPurchaseCourseViewControllerTest, TheRowsFollowTheBoundPhoneAndTheDefaultAddress)
{
    open(signuptest::summary(true));
    auto remind = ui.find<LMCourseRemindCell>();
    auto address = ui.find<LMCourseAddressCell>();
    ASSERT_TRUE(remind && address);
    EXPECT_FALSE(address->emptyLabel()->isHidden());
    EXPECT_TRUE(address->nameLabel()->isHidden());
    EXPECT_EQ(address->emptyLabel()->text(), "请先设置地址！");

    // An 11-digit number has its middle four digits masked, a shorter one is shown as it is, and
    // an empty one reads 未绑定手机. The label follows the user's phone without the form being
    // reopened.
    for (auto [phone, shown] : {std::pair{"", "未绑定手机"}, {"13800138000", "138****8000"}, {"12345", "12345"}}) {
        WUser::sharedInstance()->setCellphone(phone);
        EXPECT_EQ(remind->bindLabel()->text(), shown);
    }
    // The address row updates in place once a default address is set.
    setDefaultAddress(kAddress);
    EXPECT_TRUE(address->emptyLabel()->isHidden());
    EXPECT_EQ(address->nameLabel()->text(), "李\"雷\\");
    EXPECT_EQ(address->telLabel()->text(), "13912345678");
    // The address line joins province, area, city and street with single spaces, in that order.
    EXPECT_EQ(address->addressLabel()->text(), "北京市 北京市 海淀区 中关村大街1号");

    // The reminder row binds a phone, the address row opens the address list.
    ASSERT_TRUE(ui.tap(remind));
    ui.playFramesUntilIdle();
    // Pops the phone-binding screen so that the address row can be tapped on the form.
    screen->navigationController()->popViewControllerAnimated(false);
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tap(address));
    ui.playFramesUntilIdle();
    std::vector<std::string> routes;
    // RouteTarget::opened records every route opened, in order.
    for (auto& [route, query] : RouteTarget::opened)
        routes.push_back(route);
    EXPECT_EQ(routes, (std::vector<std::string>{"lm://bindcellphone", "lm://address"}));
}

TEST_F(LMPurchaseCourseViewControllerTest, PhoneAddressAndBalanceGateTheSubmission)
{
    struct Case {
        const char* name;
        std::string phone;
        bool materials, hasAddress;
        int balance;
        std::string hint;
        bool recharge, submitted;
    };
    // The price these cases compare against is 30. The phone is checked even when address and
    // balance are fine, a balance of 29 opens recharge without submitting, and a balance equal to
    // the price submits.
    const Case cases[] = {
        {"no phone", "", true, true, 100, "请先绑定手机号", false, false},
        {"no address with materials", "13800138000", true, false, 100, "请先设定收货地址", false, false},
        {"no address needed", "13800138000", false, false, 30, "", false, true},
        {"balance below the price", "13800138000", true, true, 29, "", true, false},
        {"balance equal to the price", "13800138000", true, true, 30, "", false, true},
    };
    // Every submission here is refused, so a case that does submit keeps the form open and the
    // loop can go back from it.
    replyToSubmission(lmdemo::Reply::json({{"status", 0}, {"error", "名额已满"}}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WUser::sharedInstance()->setCellphone(c.phone);
        setDefaultAddress(c.hasAddress ? kAddress : Json());
        setBalance(c.balance);
        open(signuptest::summary(c.materials));
        const size_t before = submissions();
        submit();
        EXPECT_EQ(submissions() - before, c.submitted ? 1u : 0u);
        if (!c.hint.empty()) {
            EXPECT_EQ(hint(*screen), c.hint);
        }
        ASSERT_EQ(RouteTarget::opened.size(), c.recharge ? 1u : 0u);
        if (c.recharge) {
            EXPECT_EQ(RouteTarget::opened[0].first, "lm://recharge");
            // The recharge route carries the course price so the amount can be shown there.
            EXPECT_EQ(core::at(RouteTarget::opened[0].second, "courseSalePrice").doubleValue(), 30);
        }
        advance(3);
        ASSERT_TRUE(ui.tapBack()) << ui.dumpTree();
        ui.playFramesUntilIdle();
    }
}

TEST_F(LMPurchaseCourseViewControllerTest, TheSignUpTextCarriesPhonePriceAndTheAddressAsTheServerParsesIt)
{
    setBalance(100);
    setDefaultAddress(kAddress);
    replyToSubmission(lmdemo::Reply::json({{"status", 1}}));
    open(signuptest::summary(true, 29.9));
    submit();
    ASSERT_EQ(submissions(), 1u);
    const auto request = server.requests("course", kSubmitPath).back();
    EXPECT_EQ(request.param("courseId"), "1024");
    EXPECT_FALSE(request.param("keyfrom").empty()) << "the common fields go along";
    // The "json" parameter is itself JSON text, which is parsed back for a structural comparison.
    auto text = core::parseJson(request.param("json"));
    ASSERT_TRUE(text) << request.param("json");
    // Every value is a string: the price "29.9", default as "1", and the absent zip and time as
    // "". The quote and backslash in the name come back intact.
    const Json expected = {{"mobile", "13800138000"},
                           {"price", "29.9"},
                           {"address",
                            {{"address", "中关村大街1号"},
                             {"area", "北京市"},
                             {"city", "海淀区"},
                             {"name", "李\"雷\\"},
                             {"province", "北京市"},
                             {"zip", ""},
                             {"default", "1"},
                             {"id", "31"},
                             {"mobile", "13912345678"},
                             {"time", ""}}}};
    EXPECT_EQ(*text, expected);

    // Without materials the address stays out; a whole price has no decimals.
    LMSubmitCellItem course;
    course.courseSalePrice = 30;
    // A null address leaves the "address" key out entirely.
    EXPECT_EQ(LMPurchaseCourseViewController::signUpText("1", course, nullptr), R"({"mobile":"1","price":"30"})");
}

TEST_F(LMPurchaseCourseViewControllerTest, ASignUpRunsCompleteOnceRefreshesCoinsAndCloses)
{
    setBalance(100);
    open();
    auto nav = screen->navigationController();
    ASSERT_TRUE(nav);
    ASSERT_EQ(nav->topViewController(), screen);

    // Refused: the server's text, the form stays.
    replyToSubmission(lmdemo::Reply::json({{"status", 0}, {"error", "名额已满"}}));
    submit();
    EXPECT_EQ(hint(*screen), "名额已满");
    advance(2);
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(completed, 0);
    // Refused without a text: still a hint that says so.
    for (const auto& refusal : {core::Json{{"status", 0}}, core::Json{{"status", 0}, {"error", ""}}}) {
        replyToSubmission(lmdemo::Reply::json(refusal));
        submit();
        EXPECT_EQ(hint(*screen), "报名失败") << refusal.dump();
        advance(2);
        EXPECT_EQ(nav->topViewController(), screen);
    }

    // Unreachable: a hint, and the form can be sent again.
    lmdemo::Reply dropped = lmdemo::Reply::json({{"status", 1}});
    // A reply with dropAfter set to 0 simulates a connection that is lost before any answer
    // arrives.
    dropped.dropAfter = 0;
    replyToSubmission(dropped);
    submit();
    EXPECT_EQ(hint(*screen), "网络不好");
    advance(2);
    EXPECT_EQ(completed, 0);

    replyToSubmission(lmdemo::Reply::json({{"status", 1}}));
    // The coins are set to 70 before the successful submission, so the balance reread it triggers
    // shows 70.
    const size_t balanceReads = balanceRequests();
    setBalance(70);
    submit();
    EXPECT_EQ(hint(*screen), "报名成功");
    EXPECT_EQ(balanceRequests(), balanceReads + 1) << "the coins were spent";
    EXPECT_EQ(LMAccountManager::sharedInstance()->coin(), 70);
    EXPECT_TRUE(nav->view()->isUserInteractionEnabled());
    // One second after success the form closes and completion has run exactly once.
    advance(1);
    ui.playFramesUntilIdle();
    EXPECT_EQ(completed, 1);
    EXPECT_NE(nav->topViewController(), screen);
    // Five submissions in all: the first refusal, the two refusals without text, the dropped one
    // and the success.
    EXPECT_EQ(submissions(), 5u);
}

TEST_F(LMPurchaseCourseViewControllerTest, AFailedSummaryIsShownAndClosesTheScreen)
{
    // Settling lets the hint's second run out: the screen closes a second later.
    open({{"error", "课程不存在"}});
    auto nav = screen->navigationController();
    ASSERT_TRUE(nav);
    EXPECT_EQ(hint(*screen), "课程不存在");
    EXPECT_TRUE(rowClasses(*screen).empty());
    // Half a second in, the form is still open; a further second closes it.
    advance(0.5);
    EXPECT_EQ(nav->topViewController(), screen);
    advance(1);
    ui.playFramesUntilIdle();
    EXPECT_NE(nav->topViewController(), screen);

    // A screen opened over the form by then (a link, the address book) is not closed in its
    // place, nor is the form closed under it.
    open({{"error", "课程不存在"}});
    ui.playFramesUntilIdle();
    const size_t depth = nav->viewControllers().size();
    auto over = URLAction::open("lm://address");
    ui.playFramesUntilIdle();
    ASSERT_EQ(nav->topViewController(), over);
    // Two seconds later the address screen is still on top and the stack is one deeper, so the
    // form beneath it stays too.
    advance(2);
    ui.playFramesUntilIdle();
    EXPECT_EQ(nav->topViewController(), over);
    EXPECT_EQ(nav->viewControllers().size(), depth + 1);
}
