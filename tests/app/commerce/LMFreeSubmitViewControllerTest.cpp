#include "app/commerce/LMCourseRemindCellItem.h"
#include "app/commerce/LMFreeSubmitViewController.h"
#include "app/commerce/LMSubmitBtnCellItem.h"
#include "app/kit/WNavigator.h"
#include "platform/ui/NavigationController.h"
#include "testing/SignUpTestSupport.h"

using signuptest::Json;

namespace {

// The path requests are recorded under; submitPath("1026") returns the same path without the
// leading slash.
const char* const kSubmitPath = "/pay/freeSubmit/1026.json";

class LMFreeSubmitViewControllerTest : public signuptest::SignUpTest {
protected:
    std::shared_ptr<LMFreeSubmitViewController> open(const Json& summaryReply = signuptest::summary(true, 0))
    {
        screen = SignUpTest::open<LMFreeSubmitViewController>("lm://freeSubmit", summaryReply, "1026");
        return screen;
    }
    // Counts the POSTs recorded at the submit path, so a refused submission shows as no new
    // request.
    size_t submissions() const { return server.requests("course", kSubmitPath).size(); }
    // A null target taps the submit button itself; another view can be passed to tap elsewhere in
    // the row.
    void submit(const std::shared_ptr<ui::View>& target = nullptr)
    {
        auto cell = ui.find<LMSubmitBtnCell>();
        ASSERT_TRUE(cell);
        ASSERT_TRUE(ui.tap(target ? target : cell->submitBtn()));
        settle([] { return true; });
    }

    std::shared_ptr<LMFreeSubmitViewController> screen;
};

} // namespace

TEST_F(LMFreeSubmitViewControllerTest, TheFormIgnoresMaterialsAndAFailedSummaryKeepsTheScreen)
{
    open();
    // With a fee of 0 the summary row shows ￥0 and no material rows appear.
    EXPECT_EQ(rowClasses(*screen), (std::vector<std::string>{"LMSubmitCell", "LMCourseRemindCell", "LMCustomEmptyCell", "LMSubmitBtnCell"}));
    EXPECT_EQ(ui.find<LMSubmitCell>()->feeLabel()->text(), "￥0");
    auto nav = screen->navigationController();
    ASSERT_TRUE(ui.tapBack()) << ui.dumpTree();
    ui.playFramesUntilIdle();

    // A summary reply with an error member shows that text as the hint, and five seconds later the
    // form is still the top controller.
    open({{"error", "课程不存在"}});
    EXPECT_EQ(hint(*screen), "课程不存在");
    advance(5);
    ui.playFramesUntilIdle();
    EXPECT_EQ(screen->navigationController()->topViewController(), screen);
}

TEST_F(LMFreeSubmitViewControllerTest, OnlyASuccessThatReadsOneSignsUp)
{
    struct Case {
        Json success; // null: the member is missing
        bool signedUp;
        Json info = nullptr; // the refusal's text; null: the member is missing
        const char* hint = nullptr;
    };
    // A refusal without a text still says the sign-up failed.
    const Case cases[] = {{1, true},  {"1", true}, {true, true}, {0, false, "名额已满", "名额已满"}, {"0", false, ""},
                          {false, false}, {2, false}, {nullptr, false}};
    // Only 1, "1" and true sign up; 0, "0", false, 2 and a missing member refuse. A refusal shows
    // its info text, but an empty info falls back to the generic failure hint, as the "0" case
    // shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.success.dump());
        Json reply = Json::object();
        if (!c.info.is_null())
            reply["info"] = c.info;
        if (!c.success.is_null())
            reply["success"] = c.success;
        server.reply("POST", "course", kSubmitPath, lmdemo::Reply::json(reply));
        // completed is reset before each case and must reach 1 only on a sign-up. The sign-up
        // event is counted against its total before the case.
        completed = 0;
        const size_t eventsBefore = lmtest::eventsNamed("Mobile_FreeAppliedNum").size();
        open();
        auto nav = screen->navigationController();
        submit();
        EXPECT_EQ(hint(*screen), c.signedUp ? "报名成功" : c.hint ? c.hint : "报名失败");
        EXPECT_EQ(lmtest::eventsNamed("Mobile_FreeAppliedNum").size() - eventsBefore, c.signedUp ? 1u : 0u);
        advance(1);
        ui.playFramesUntilIdle();
        EXPECT_EQ(completed, c.signedUp ? 1 : 0);
        // A sign-up closes the form after one second. A refusal keeps it on top, so the loop taps
        // back itself.
        EXPECT_EQ(nav->topViewController() == screen, !c.signedUp);
        if (nav->topViewController() == screen) {
            ASSERT_TRUE(ui.tapBack()) << ui.dumpTree();
        }
        ui.playFramesUntilIdle();
    }
}

TEST_F(LMFreeSubmitViewControllerTest, TheSubmissionSendsThePhoneWithTheCommonFieldsInOneJsonText)
{
    server.reply("POST", "course", kSubmitPath, lmdemo::Reply::json({{"success", 1}}));
    // With no phone, the tap shows the bind hint and sends nothing.
    WUser::sharedInstance()->setCellphone("");
    open();
    submit();
    EXPECT_EQ(hint(*screen), "请先绑定手机号");
    EXPECT_EQ(submissions(), 0u);
    EXPECT_EQ(ui.find<LMCourseRemindCell>()->bindLabel()->text(), "未绑定手机");

    WUser::sharedInstance()->setCellphone("13800138000");
    // The second attempt waits one second after the first hint before tapping.
    advance(1);
    ui.playFramesUntilIdle();
    // A tap beside the button, inside its row, submits as well.
    auto row = ui.find<LMSubmitBtnCell>();
    ASSERT_TRUE(row);
    ASSERT_TRUE(ui.tapAt(row->convertPoint({5, 5}, nullptr)));
    settle([&] { return submissions() == 1; });
    const auto request = server.requests("course", kSubmitPath).back();
    // The body is a single form field, json, whose text carries the phone and a non-empty keyfrom.
    EXPECT_EQ(request.form.size(), 1u) << "the json text alone";
    auto text = core::parseJson(request.formValue("json"));
    ASSERT_TRUE(text) << request.formValue("json");
    EXPECT_EQ(core::at(*text, "mobile"), "13800138000");
    EXPECT_FALSE(core::asText(core::at(*text, "keyfrom")).empty());
    // signUpText escapes the quote inside the phone, so the result stays valid JSON.
    EXPECT_EQ(LMFreeSubmitViewController::signUpText("1\"3"), R"({"mobile":"1\"3"})");
}

TEST_F(LMFreeSubmitViewControllerTest, TheCourseIdComesFromTheQueryOrTheAddressAndStaysOnePathSegment)
{
    struct Case {
        const char* url;
        core::ValueMap query;
        const char* courseId;
    };
    // A courseId in the query wins over one in the address, and a number is written as digits. A
    // value that is neither text nor number gives an empty id.
    const Case cases[] = {
        {"lm://freeSubmit", {{"courseId", "1026"}}, "1026"},
        {"lm://freeSubmit", {{"courseId", 1026}}, "1026"},
        {"lm://freeSubmit?courseId=1027", {}, "1027"},
        {"lm://freeSubmit?courseId=1027", {{"courseId", "1026"}}, "1026"},
        {"lm://freeSubmit", {{"courseId", std::function<void()>([] {})}}, ""},
    };
    // The course the form asks the summary of.
    server.reply("POST", "course", signuptest::kSummaryPath, lmdemo::Reply::json(signuptest::summary(true, 0)));
    // Each case counts the summary requests before opening, waits until a new one arrives, then
    // reads that request's courseId.
    for (const auto& c : cases) {
        const size_t before = server.requests("course", signuptest::kSummaryPath).size();
        auto form = std::dynamic_pointer_cast<LMFreeSubmitViewController>(URLAction::openWithQuery(c.url, c.query));
        ASSERT_TRUE(form) << c.url;
        settle([&] { return server.requests("course", signuptest::kSummaryPath).size() > before; });
        EXPECT_EQ(server.requests("course", signuptest::kSummaryPath).back().formValue("courseId"), c.courseId) << c.url;
        ASSERT_TRUE(ui.tapBack()) << ui.dumpTree();
        ui.playFramesUntilIdle();
    }

    EXPECT_EQ(LMFreeSubmitViewController::submitPath("1026"), "pay/freeSubmit/1026.json");
    // Slashes, ?, = and # are percent-encoded, so "../../api/order/cancel?x=1#" stays inside one
    // segment under pay/freeSubmit/.
    EXPECT_EQ(LMFreeSubmitViewController::submitPath("../../api/order/cancel?x=1#"), "pay/freeSubmit/..%2F..%2Fapi%2Forder%2Fcancel%3Fx%3D1%23.json");
}
