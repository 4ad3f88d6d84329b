#include "app/account/LMFeedBackController.h"
#include "app/kit/UIView+Sizes.h"
#include "platform/core/PendingWork.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "testing/AccountTestSupport.h"

using catalogtest::eventsNamed;
using lmdemo::Reply;

namespace {

class LMFeedBackControllerTest : public accounttest::AccountScreenTest {
protected:
    std::shared_ptr<LMFeedBackController> open()
    {
        auto screen = std::dynamic_pointer_cast<LMFeedBackController>(URLAction::open("lm://feedback"));
        EXPECT_TRUE(screen);
        ui.playFramesUntilIdle();
        return screen;
    }
    // The form's parts, found in its view tree: the scrolling form, the comment, and the contact
    // and name fields under it.
    static std::shared_ptr<ui::ScrollView> form(LMFeedBackController& screen) { return lmtest::viewIn<ui::ScrollView>(screen.view()); }
    static std::shared_ptr<ui::TextView> commentView(LMFeedBackController& screen) { return lmtest::viewIn<ui::TextView>(screen.view()); }
    static std::shared_ptr<LMTextField> contactField(LMFeedBackController& screen) { return lmtest::viewsIn<LMTextField>(screen.view()).at(0); }
    static std::shared_ptr<LMTextField> nameField(LMFeedBackController& screen) { return lmtest::viewsIn<LMTextField>(screen.view()).at(1); }

    // "发送", the half-second wait, then the reply or the refusal.
    void send(LMFeedBackController&)
    {
        ASSERT_TRUE(ui.tapText("发送"));
        // The half-second advance lets the delayed post go out before the wait on pending work
        // starts.
        advance(0.5);
        ASSERT_TRUE(ui.playFramesUntil([] { return core::PendingWork::count() == 0; }));
        ui.playFramesUntilIdle();
    }
    std::vector<lmdemo::RecordedRequest> posts() const { return server.requests("course", "/feedback"); }
};

} // namespace

TEST_F(LMFeedBackControllerTest, TheFormGoesAsOnePlainFormPostKeepingEveryCharacter)
{
    server.reply("POST", "course", "/feedback", Reply::text("<html>ok</html>", "text/html"));
    auto screen = open();
    // The comment mixes an emoji, &, =, +, %20, a semicolon and a newline, so each character must
    // be encoded as data and not taken as form syntax.
    const std::string comment = "视频卡顿 😀 a&b=c+d%20;\n第二行";
    // Typed as a person does: a tap on each box, then the keys. The form's own tap (which ends
    // editing) must not take the tap on the large text box.
    ASSERT_TRUE(ui.typeText(commentView(*screen), comment));
    ASSERT_TRUE(ui.typeText(contactField(*screen), "QQ 10001&x=1"));
    ASSERT_TRUE(ui.typeText(nameField(*screen), "小王"));
    EXPECT_EQ(commentView(*screen)->text(), comment);
    screenshot("feedback");
    send(*screen);

    ASSERT_EQ(posts().size(), 1u);
    const auto post = posts()[0];
    // The query carries only backurl=manual. Multimap equality compares every key and value, so
    // any added common parameter fails the check.
    EXPECT_EQ(post.query, "backurl=manual");
    const std::string product = "course.3.2.0.ios";
    const std::multimap<std::string, std::string> form = {
        {"prodtype", product}, {"keyfrom", product}, {"reporter", "小王"}, {"email", "QQ 10001&x=1"}, {"comment", comment},
        {"isSubmited", "true"}, {"refer", "http://course.example.test/feedback?backurl=manual"}};
    EXPECT_EQ(post.form, form) << "the seven fields only, none of the common ones";
    EXPECT_EQ(eventsNamed("AccountFBSmitBtn").size(), 1u);

    auto done = alert();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->message(), "感谢支持,您的意见已提交成功!");
    // The first button empties all three inputs, and the screen stays in its navigation stack.
    done->tapButtonAtIndex(0); // "继续反馈"
    ui.playFramesUntilIdle();
    EXPECT_EQ(commentView(*screen)->text(), "");
    EXPECT_EQ(contactField(*screen)->text(), "");
    EXPECT_EQ(nameField(*screen)->text(), "");
    EXPECT_NE(screen->navigationController(), nullptr) << "the form stays open";
}

TEST_F(LMFeedBackControllerTest, OnlyAnEmptyOpinionOrAFormOfMegabytesIsRefused)
{
    server.reply("POST", "course", "/feedback", Reply::text("ok", "text/html"));
    auto screen = open();
    struct Case {
        std::string comment, contact, expected; // "" expected: sent
    };
    // 501 copies of a three-byte UTF-8 character make 1503 bytes, which is still sent.
    std::string long501;
    for (size_t i = 0; i < 501; ++i)
        long501 += "字";
    // Only an empty comment (even with a contact) and a comment of kFormBytesLimit bytes are
    // refused. Whitespace alone, 501 characters, a 51-digit contact and 4000 bytes all go out.
    const Case cases[] = {
        {"", "", "请填写反馈内容"},
        {"", "me@example.com", "请填写反馈内容"},
        {"   ", "", ""},
        {long501, "", ""},
        {"好", std::string(51, '1'), ""},
        {std::string(4000, 'a'), "", ""},
        {std::string(LMFeedBackController::kFormBytesLimit, 'a'), "1", "反馈内容过长，请删减后再提交"},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        // Cases that are sent trace as an empty string.
        SCOPED_TRACE(c.expected);
        commentView(*screen)->setText(c.comment);
        contactField(*screen)->setText(c.contact);
        send(*screen);
        auto shown = alert();
        ASSERT_TRUE(shown);
        if (c.expected.empty()) {
            EXPECT_EQ(posts().size(), ++sent);
            EXPECT_EQ(shown->message(), "感谢支持,您的意见已提交成功!");
        } else {
            EXPECT_EQ(posts().size(), sent);
            EXPECT_EQ(shown->message(), c.expected);
        }
        // Each alert is dismissed so the next case's send can show its own alert.
        shown->tapButtonAtIndex(0);
        ui.playFramesUntilIdle();
    }
}

TEST_F(LMFeedBackControllerTest, AFailureKeepsTheTextsAndAClosedFormSendsNothing)
{
    // A 503 reply gives the failure message and keeps the typed comment.
    server.reply("POST", "course", "/feedback", Reply::text("busy", "text/html", 503));
    auto screen = open();
    commentView(*screen)->setText("建议");
    send(*screen);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "反馈失败，请检查网络！");
    EXPECT_EQ(commentView(*screen)->text(), "建议");
    alert()->tapButtonAtIndex(0);
    ui.playFramesUntilIdle();

    // "发送" then back within half a second.
    server.clearRequests();
    ASSERT_TRUE(ui.tapText("发送"));
    // Back is tapped at once, inside the half-second delay. Dropping the screen and advancing a
    // full second shows that the pending send went away with the form.
    ASSERT_TRUE(ui.tapAfter(0, ui.backButton())) << ui.dumpTree();
    screen.reset();
    ui.playFramesUntilIdle();
    advance(1);
    EXPECT_TRUE(posts().empty());
}

TEST_F(LMFeedBackControllerTest, TwoTapsWithin50msOnSendPostOneFormUntilItIsAnswered)
{
    server.reply("POST", "course", "/feedback", Reply::text("<html>ok</html>", "text/html"));
    auto screen = open();
    commentView(*screen)->setText("建议");
    // Two quick taps produce one post, answered with the thanks alert.
    ASSERT_TRUE(ui.doubleTap(ui.findText("发送")));
    advance(0.5);
    ASSERT_TRUE(ui.playFramesUntil([] { return core::PendingWork::count() == 0; }));
    ui.playFramesUntilIdle();
    EXPECT_EQ(posts().size(), 1u);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "感谢支持,您的意见已提交成功!");
    alert()->tapButtonAtIndex(0);
    ui.playFramesUntilIdle();

    // Answered, or refused before sending, the form takes the next tap.
    commentView(*screen)->setText("");
    send(*screen);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "请填写反馈内容");
    alert()->tapButtonAtIndex(0);
    ui.playFramesUntilIdle();
    commentView(*screen)->setText("再提一条");
    send(*screen);
    EXPECT_EQ(posts().size(), 2u);
}

TEST_F(LMFeedBackControllerTest, EditingTheLowestFieldMovesTheFormUpByTheOverlap)
{
    // A 320×480 screen makes the keyboard cover the lowest field.
    ui::Screen::main().setSize({320, 480});
    auto screen = open();
    auto form = this->form(*screen);
    EXPECT_EQ(Sizes::top(*form), 64);
    ASSERT_TRUE(ui.tap(nameField(*screen)));
    ui.playFramesUntilIdle();
    const auto& keyboard = ui::Keyboard::shared();
    ASSERT_TRUE(keyboard.isVisible());
    // Example: a field bottom of 300, a form height of 416 and a 216-point keyboard give 300 + 64
    // − 200 = 164. The form's top then moves from its resting 64 to −100.
    const double overlap = std::trunc(Sizes::bottom(*nameField(*screen)) + 64 - (Sizes::height(*form) - keyboard.height()));
    ASSERT_GE(overlap, 1);
    EXPECT_EQ(Sizes::top(*form), 64 - overlap);

    // A tap on the form beside the field puts the form back and the keyboard down.
    const ui::Rect field = nameField(*screen)->convertRect(nameField(*screen)->bounds(), nullptr);
    // The field's rectangle is converted to window coordinates, so x 8 at its vertical middle hits
    // the form just beside the field.
    ASSERT_TRUE(ui.tapAt({8, field.midY()}));
    ui.playFramesUntilIdle();
    EXPECT_EQ(Sizes::top(*form), 64);
    EXPECT_FALSE(nameField(*screen)->isFirstResponder());
    EXPECT_FALSE(keyboard.isVisible());
}
