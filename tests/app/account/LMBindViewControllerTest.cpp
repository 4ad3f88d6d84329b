#include "app/account/LMBindViewController.h"
#include "platform/core/PendingWork.h"
#include "platform/ui/DisplayInput.h"
#include "platform/ui/NavigationController.h"
#include "testing/AccountTestSupport.h"

using catalogtest::eventsNamed;
using lmdemo::Reply;

namespace {

// Paths on the "course" service for fetching a code and for verifying it.
const char* const kFetch = "/user/register/vcodeFetch.json";
const char* const kVerify = "/user/register/vcodeVerify.json";

class LMBindViewControllerTest : public accounttest::AccountScreenTest {
protected:
    std::shared_ptr<LMBindViewController> open()
    {
        // Each call appends "YES" or "NO", followed by " open" or " gone" depending on whether the
        // root still presents a screen. A successful bind reported after dismissal gives "YES
        // gone".
        std::function<void(bool)> complete = [this](bool bound) {
            results.push_back(std::string(bound ? "YES" : "NO") +
                              (WNavigator::navigator()->rootViewController()->presentedViewController() ? " open" : " gone"));
        };
        auto screen = std::dynamic_pointer_cast<LMBindViewController>(URLAction::openWithQuery("lm://bindcellphone", {{"Complete", complete}}));
        EXPECT_TRUE(screen);
        ui.playFramesUntilIdle();
        return screen;
    }
    // The screen's parts, found in its view tree: the number and code fields, the code and bind
    // buttons, and the wrong-code hint.
    static std::shared_ptr<LMTextField> telField(LMBindViewController& screen) { return lmtest::viewsIn<LMTextField>(screen.view()).at(0); }
    static std::shared_ptr<LMTextField> codeField(LMBindViewController& screen) { return lmtest::viewsIn<LMTextField>(screen.view()).at(1); }
    static std::shared_ptr<ui::Button> button(LMBindViewController& screen, const std::string& titleStart)
    {
        // Buttons are matched on the prefix of their Normal-state title. Null is returned when
        // none matches.
        for (const auto& b : lmtest::viewsIn<ui::Button>(screen.view()))
            if (b->titleForState(ui::ControlState::Normal).value_or("").starts_with(titleStart))
                return b;
        return nullptr;
    }
    static std::shared_ptr<ui::Button> codeButton(LMBindViewController& screen) { return button(screen, "获取验证码"); }
    static std::shared_ptr<ui::Button> bindButton(LMBindViewController& screen) { return button(screen, "绑定"); }
    static std::shared_ptr<ui::Label> wrongCodeHint(LMBindViewController& screen)
    {
        for (const auto& label : lmtest::viewsIn<ui::Label>(screen.view()))
            if (label->text() == "验证码不正确")
                return label;
        return nullptr;
    }

    void type(const std::shared_ptr<ui::View>& field, const std::string& text)
    {
        ASSERT_TRUE(ui.tap(field));
        auto textField = std::dynamic_pointer_cast<ui::TextField>(field);
        // All present characters are deleted first. The empty-text alternative covers a field that
        // had nothing to delete.
        ASSERT_TRUE(ui.deleteBackward(int(textField->text().size())) || textField->text().empty());
        ASSERT_TRUE(ui.typeText(text));
    }
    // Taps, then waits for the reply without letting time pass.
    void tapAndWait(const std::shared_ptr<ui::View>& button, const std::string& path)
    {
        const size_t before = server.requests("course", path).size();
        ASSERT_TRUE(ui.tap(button));
        // Waiting for a new recorded request and for no pending work means the reply has been
        // handled. runUntilIdle then runs whatever the handler queued on the loop.
        ASSERT_TRUE(ui.playFramesUntil([&] { return server.requests("course", path).size() > before && core::PendingWork::count() == 0; }));
        loop().runUntilIdle();
    }

    std::vector<std::string> results;
};

} // namespace

TEST_F(LMBindViewControllerTest, TheCountdownRunsSixtySecondsOnTheRunLoopClock)
{
    server.reply("GET", "course", kFetch, Reply::json({{"success", 1}}));
    auto screen = open();
    const auto& getCode = codeButton(*screen);
    EXPECT_FALSE(getCode->isEnabled());
    // A ten-digit number leaves the code button off, and eleven digits turn it on.
    type(telField(*screen), "1280013800");
    EXPECT_FALSE(getCode->isEnabled());
    type(telField(*screen), "13800138000");
    EXPECT_TRUE(getCode->isEnabled());
    screenshot("bind");

    tapAndWait(getCode, kFetch);
    EXPECT_EQ(server.requests("course", kFetch).at(0).param("mobile"), "13800138000");
    EXPECT_EQ(hint(*screen), "验证码已发送");
    EXPECT_FALSE(getCode->isEnabled());
    // The countdown shows 60, then 59 after one second and 1 after 58 more. One more second
    // restores the title and enables the button, even though "139" is too short a number.
    EXPECT_EQ(getCode->currentTitle(), "已发送(60秒)");

    advance(1);
    EXPECT_EQ(getCode->currentTitle(), "已发送(59秒)");
    // Editing the number does not bring the button back while the countdown runs.
    type(telField(*screen), "13912345678");
    EXPECT_FALSE(getCode->isEnabled());
    advance(58);
    EXPECT_EQ(getCode->currentTitle(), "已发送(1秒)");
    type(telField(*screen), "139");
    advance(1);
    EXPECT_EQ(getCode->currentTitle(), "获取验证码");
    EXPECT_TRUE(getCode->isEnabled()) << "back at the end whatever the number";
    // Two further seconds leave the title unchanged, showing that the timer stopped instead of
    // wrapping or counting on.
    advance(2);
    EXPECT_EQ(getCode->currentTitle(), "获取验证码") << "the countdown has stopped";

    // A refused request starts nothing; a failed one says so.
    type(telField(*screen), "13800138000");
    // A reply with success 0 is a refusal: the button stays on and no countdown starts. A 500
    // reply shows the network hint and also starts nothing.
    server.reply("GET", "course", kFetch, Reply::json({{"success", 0}}));
    tapAndWait(getCode, kFetch);
    EXPECT_TRUE(getCode->isEnabled());
    advance(1);
    EXPECT_EQ(getCode->currentTitle(), "获取验证码");
    server.reply("GET", "course", kFetch, Reply::text("down", "text/html", 500));
    tapAndWait(getCode, kFetch);
    EXPECT_EQ(hint(*screen), "网络不给力");
    advance(1);
    EXPECT_EQ(getCode->currentTitle(), "获取验证码");
    EXPECT_TRUE(getCode->isEnabled());

    // A new countdown starts from sixty again.
    server.reply("GET", "course", kFetch, Reply::json({{"success", 1}}));
    tapAndWait(getCode, kFetch);
    EXPECT_EQ(getCode->currentTitle(), "已发送(60秒)");
}

TEST_F(LMBindViewControllerTest, BindingSetsThePhoneThenReportsYesOnceTheScreenHasGone)
{
    // A user is signed in first, because a successful bind writes the number into WUser, which is
    // checked below.
    signIn("");
    // The route answers success only for the exact code "1234 &x=1", so the screen must send that
    // whole string as one decoded query value.
    server.route("GET", "course", kVerify, [](const lmdemo::RecordedRequest& request) {
        return Reply::json({{"success", request.param("code") == "1234 &x=1" ? 1 : 0}});
    });
    auto screen = open();
    EXPECT_FALSE(bindButton(*screen)->isEnabled());
    // A ten-digit number with a code is enough to enable the bind button. The number is checked
    // only when the button is tapped.
    type(telField(*screen), "1380013800");
    type(codeField(*screen), "0000");
    EXPECT_TRUE(bindButton(*screen)->isEnabled());
    // An invalid number: the tap is logged and nothing is sent.
    ASSERT_TRUE(ui.tap(bindButton(*screen)));
    EXPECT_TRUE(server.requests("course", kVerify).empty());
    // The tap is logged as an event even though no request goes out.
    EXPECT_EQ(eventsNamed("AccountBoundSmitBtn").size(), 1u);

    type(telField(*screen), "13800138000");
    tapAndWait(bindButton(*screen), kVerify);
    // The eleven-digit number with code "0000" gets a failed verify, which shows both the hint and
    // the wrong-code label. Editing the code hides the label again.
    EXPECT_EQ(hint(*screen), "验证码错误");
    EXPECT_FALSE(wrongCodeHint(*screen)->isHidden());
    type(codeField(*screen), "1234");
    EXPECT_TRUE(wrongCodeHint(*screen)->isHidden());
    // The pad types only digits; text set another way still goes as one value.
    codeField(*screen)->setText("1234 &x=1");

    // The code goes as one query value, however it is written.
    tapAndWait(bindButton(*screen), kVerify);
    const auto sent = server.requests("course", kVerify).back();
    EXPECT_EQ(sent.param("code"), "1234 &x=1");
    // No separate "x" parameter shows that the ampersand was encoded inside the code's value.
    EXPECT_EQ(sent.params.count("x"), 0u);
    EXPECT_EQ(hint(*screen), "绑定成功");
    EXPECT_EQ(WUser::sharedInstance()->cellphone(), "13800138000");
    // The callback arrives between 0.9 and 1.1 seconds after success. By then the screen has been
    // dismissed, giving "YES gone".
    advance(0.9);
    EXPECT_TRUE(results.empty());
    advance(0.2);
    ui.playFramesUntilIdle();
    EXPECT_EQ(results, (std::vector<std::string>{"YES gone"}));
}

TEST_F(LMBindViewControllerTest, TwoTapsWithin50msSendOneRequestUntilTheAnswerComes)
{
    struct Case {
        const char* name;
        const char* button;
        const char* path;
        int success;
        bool answerFirst; // the first answer is in before the second tap; else it is held
        size_t sent;
    };
    // In every case two taps 50 ms apart must produce exactly one request.
    const Case cases[] = {
        {"code, answer on its way", "获取验证码", kFetch, 1, false, 1},
        {"bind, answer on its way", "绑定", kVerify, 1, false, 1},
        {"bind, answer in", "绑定", kVerify, 1, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signIn("");
        Reply reply = Reply::json({{"success", c.success}});
        if (!c.answerFirst)
            reply.holdAfter = 0;
        server.reply("GET", "course", c.path, reply);
        // Earlier cases' requests are cleared so each case counts from zero.
        server.clearRequests();
        auto screen = open();
        type(telField(*screen), "13800138000");
        type(codeField(*screen), "1234");
        const auto sent = [&] { return server.requests("course", c.path).size(); };
        // The condition passed to doubleTap needs the first request recorded, plus no pending work
        // when the answer must already be in.
        ASSERT_TRUE(ui.doubleTap(button(*screen, c.button), 0.05,
                                 [&] { return sent() == 1 && (!c.answerFirst || core::PendingWork::count() == 0); }));
        server.release();
        ASSERT_TRUE(ui.playFramesUntil([&] { return core::PendingWork::count() == 0; }));
        loop().runUntilIdle();
        EXPECT_EQ(sent(), c.sent);
        // Going back closes the screen, so the next case opens a fresh one.
        ASSERT_TRUE(ui.tapBack());
        ui.playFramesUntilIdle();
    }
}

// Escape in the window closes the screen as its back button does.
TEST_F(LMBindViewControllerTest, TheBackButtonOrEscapeReportsNoAndStopsTheCountdown)
{
    server.reply("GET", "course", kFetch, Reply::json({{"success", 1}}));
    // The same flow runs twice: once closing through the bar's back button, once with Escape on
    // display input 2.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "back button");
        results.clear();
        auto screen = open();
        type(telField(*screen), "13800138000");
        auto code = codeButton(*screen);
        tapAndWait(code, kFetch);
        advance(1);
        ASSERT_EQ(code->currentTitle(), "已发送(59秒)");
        if (escape)
            EXPECT_TRUE(ui::DisplayInput(2).key(ui::DisplayKey::Escape));
        else
            ASSERT_TRUE(ui.tap(ui.find<ui::Button>(screen->pzNavigationBar())));
        ui.playFramesUntilIdle();
        EXPECT_EQ(results, (std::vector<std::string>{"NO gone"}));
        // Long enough for a running countdown to show, and for the heap trim that screens going
        // may owe (a due task of the loop) to fall due.
        advance(30);
        EXPECT_EQ(code->currentTitle(), "已发送(59秒)") << "the countdown stopped with the screen";
        EXPECT_EQ(loop().pendingTimerCount(), 0u);
    }
}

// The phone field has a number pad: what the window's keyboard types into it keeps its digits.
TEST_F(LMBindViewControllerTest, ThePhoneFieldTakesOnlyDigitsFromTheWindowsKeyboard)
{
    auto screen = open();
    ASSERT_TRUE(ui.tap(telField(*screen)));
    ui.playFramesUntilIdle();
    ui::DisplayInput keys(2);
    // Non-digits are dropped. "138abc" adds 138 and "0013-8000" adds 00138000, giving 13800138000.
    // "xyz" adds nothing, so text() reports false.
    EXPECT_TRUE(keys.text("138abc"));
    EXPECT_TRUE(keys.text("0013-8000"));
    EXPECT_FALSE(keys.text("xyz"));
    EXPECT_EQ(telField(*screen)->text(), "13800138000");
}

// With a mouse alone: both fields bring up the drawn number pad, and its keys type.
TEST_F(LMBindViewControllerTest, TheDrawnNumberPadTypesTheNumberAndTheCode)
{
    auto screen = open();
    ASSERT_TRUE(ui.tap(telField(*screen)));
    EXPECT_FALSE(ui.findText("q")) << "a pad of digits, not letters";
    // Twelve digits are tapped, then the backspace key (U+232B) removes the final 9. That leaves
    // eleven digits, which enables the code button.
    for (const char key : std::string("138001380009"))
        ASSERT_TRUE(ui.tapText(std::string(1, key))) << key;
    ASSERT_TRUE(ui.tapText("\u232B"));
    EXPECT_EQ(telField(*screen)->text(), "13800138000");
    EXPECT_TRUE(codeButton(*screen)->isEnabled());
    screenshot("bind-number-pad");

    ASSERT_TRUE(ui.tap(codeField(*screen)));
    for (const char key : std::string("2468"))
        ASSERT_TRUE(ui.tapText(std::string(1, key))) << key;
    // The code field received the pad's digits while the number field kept its own.
    EXPECT_EQ(codeField(*screen)->text(), "2468");
    EXPECT_EQ(telField(*screen)->text(), "13800138000");
    EXPECT_TRUE(bindButton(*screen)->isEnabled());
}
