/*
 * Exercises the live alert overlay on a 375 by 667 parent inside a window. It covers the layout
 * for short, titled and wrapping messages, the fade-in, the keyboard shift, tap handling and
 * removal. The fixture builds a parent and an alert whose two buttons read cancel and continue.
 * The show helper adds the alert and lays it out. Time moves only through the test clock, and a
 * 0.4 s advance is used as enough for a fade to end.
 */
#include "app/kit/LMLiveAlertView.h"
#include "app/kit/WHelpers.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

using namespace ui;

namespace {

class LMLiveAlertViewTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        build();
    }
    // Replaces the window, the parent and the alert, so calling it inside a loop gives each case
    // an alert that has never been shown.
    void build()
    {
        window = std::make_shared<Window>();
        parent = std::make_shared<View>(Rect{0, 0, 375, 667});
        window->addSubview(parent);
        alert = std::make_shared<LMLiveAlertView>();
        alert->setTitle1("取消");
        alert->setTitle2("继续");
    }
    void show()
    {
        parent->addSubview(alert);
        alert->layoutIfNeeded();
    }
    // The box in the parent's coordinates.
    Rect box() const { return alert->contentView()->convertRect(alert->contentView()->bounds(), parent.get()); }

    std::shared_ptr<Window> window;
    std::shared_ptr<View> parent;
    std::shared_ptr<LMLiveAlertView> alert;
};

} // namespace

TEST_F(LMLiveAlertViewTest, BoxIsCentredWithTheMessageBelowTheTitleAndTheButtonsAtTheBottom)
{
    struct Case {
        const char* title;
        const char* content;
    };
    const std::string longText(40, 'x');
    const std::string longMessage = longText + " " + longText + " " + longText + " " + longText;
    // The cases are: no title, a title, and a message of four 40-character words that must wrap
    // onto more than three lines.
    for (const Case c : {Case{"", "当前为非WiFi网络"}, Case{"提示", "当前为非WiFi网络"}, Case{"", longMessage.c_str()}}) {
        SCOPED_TRACE(c.content);
        build();
        alert->setTitle(c.title);
        alert->setContent(c.content);
        show();
        EXPECT_EQ(alert->frame(), parent->bounds());
        EXPECT_EQ(alert->backgroundColor(), Color::hex(0x222222, 0.7));

        const auto& title = *alert->titleLabel();
        const auto& message = *alert->contentLabel();
        EXPECT_EQ(title.frame().y(), 15);
        EXPECT_EQ(message.frame().y(), title.frame().maxY() + 15);
        EXPECT_LE(message.frame().width(), 240);
        EXPECT_EQ(message.frame().midX(), 135);

        const Rect b = box();
        // The box height is the bottom of the message, then a 15-point gap, then the 43-point
        // button row. For example, a title of height t at y 15 and a message of height m give 15 +
        // t + 15 + m + 15 + 43.
        const double h = message.frame().maxY() + 15 + 43;
        EXPECT_EQ(b.size, (Size{270, h}));
        EXPECT_EQ(b.center(), parent->bounds().center());
        EXPECT_EQ(alert->contentView()->layer().cornerRadius(), 4);
        // The horizontal rule sits half a point above the buttons. The vertical rule splits the
        // 270-point width at 135, between two buttons each 135 wide.
        EXPECT_EQ(alert->line1()->frame(), (Rect{0, h - 43 - 0.5, 270, 0.5}));
        EXPECT_EQ(alert->line2()->frame(), (Rect{135, h - 43 - 0.5, 0.5, 43}));
        EXPECT_EQ(alert->button1()->frame(), (Rect{0, h - 43, 135, 43}));
        EXPECT_EQ(alert->button2()->frame(), (Rect{135, h - 43, 135, 43}));
        // This compares pointers, so only the long-message case checks how far the text wraps.
        if (c.content == longMessage.c_str()) {
            EXPECT_GT(message.frame().height(), 3 * WSystemFont(16).lineHeight());
        }
    }
}

TEST_F(LMLiveAlertViewTest, FadesInAndRisesByHalfTheKeyboardWhenTheParentsFrameChanges)
{
    alert->setContent("网络不给力");
    show();
    EXPECT_EQ(alert->alpha(), 1);
    // The model alpha is 1 at once while the presentation layer starts at 0, so the fade runs as
    // an animation that is partway at 0.2 s and done by 0.4 s.
    EXPECT_EQ(alert->presentationAlpha(), 0);
    advance(0.2);
    EXPECT_GT(alert->presentationAlpha(), 0);
    EXPECT_LT(alert->presentationAlpha(), 1);
    advance(0.2);
    EXPECT_EQ(alert->presentationAlpha(), 1);

    // The keyboard height waits for the parent's next change of frame, a move as well as a resize.
    alert->setKeyboardHeight(216);
    // The new keyboard height has no effect until the parent moves, so the box is still centred at
    // 667 / 2 = 333.5.
    EXPECT_EQ(box().center().y, 333.5);
    parent->setFrame({0, 20, 375, 667});
    // Half of 216 is 108, so the overlay rises to y = -108 and keeps the parent's size.
    EXPECT_EQ(alert->frame(), (Rect{0, -108, 375, 667}));
    alert->setKeyboardHeight(0);
    // Setting the centre also counts as a change of frame. With the keyboard height back at 0, the
    // overlay returns to the parent's bounds.
    parent->setCenter({187.5, 333.5});
    EXPECT_EQ(alert->frame(), parent->bounds());
    alert->setKeyboardHeight(216);
    parent->setFrame({0, 0, 375, 500});
    alert->layoutIfNeeded();
    EXPECT_EQ(alert->frame(), (Rect{0, -108, 375, 500}));
    // The parent is now 500 high, so the box centre is 250 less the 108-point lift.
    EXPECT_EQ(box().center().y, 250 - 108);

    // On its way out it follows no more.
    alert->removeFromSuperview();
    parent->setFrame({0, 0, 375, 667});
    EXPECT_EQ(alert->frame(), (Rect{0, -108, 375, 500}));
}

TEST_F(LMLiveAlertViewTest, ATapRunsItsButtonsCallbackOnceAndTheOverlayLeavesAfterTheFade)
{
    int left = 0, right = 0;
    alert->setBlock1([&] { ++left; });
    alert->setBlock2([&] { ++right; });
    show();
    advance(0.4);

    // Tapping the left button runs its block at once and starts the fade-out. The overlay stays in
    // the parent until that fade ends.
    alert->button1()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_EQ(left, 1);
    // Further taps while it fades run nothing.
    alert->button1()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    alert->button2()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 0);
    EXPECT_EQ(alert->superview(), parent);
    advance(0.4);
    EXPECT_EQ(alert->superview(), nullptr);

    // Without a callback a button only fades the overlay out.
    auto plain = std::make_shared<LMLiveAlertView>();
    parent->addSubview(plain);
    // This overlay has no blocks set, and it was added straight to the parent without being laid
    // out.
    plain->button2()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    advance(0.4);
    EXPECT_EQ(plain->superview(), nullptr);
}

TEST_F(LMLiveAlertViewTest, HidingFadesOutAndRemovesWhileShowingChangesNothing)
{
    show();
    advance(0.4);
    alert->setHidden(false);
    EXPECT_FALSE(alert->isHidden());
    EXPECT_EQ(alert->alpha(), 1);
    EXPECT_EQ(alert->superview(), parent);

    // Asking to hide does not set the hidden flag. The overlay stays visible and attached while it
    // fades, and is removed afterwards.
    alert->setHidden(true);
    EXPECT_FALSE(alert->isHidden());
    EXPECT_EQ(alert->superview(), parent);
    advance(0.4);
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(LMLiveAlertViewTest, AnAlertShownAgainWhileItFadesOutStaysAndTakesTaps)
{
    int first = 0, second = 0;
    alert->setBlock2([&] { ++first; });
    alert->showIn(parent);
    lmtest::UIDriver ui(window);
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tapText("继续"));
    EXPECT_EQ(first, 1);
    // Asked again before the fade of the close has ended.
    advance(0.1);
    alert->setContent("确定要退出学习么?");
    alert->setBlock2([&] { ++second; });
    alert->showIn(parent);
    ui.playFramesUntilIdle();
    ASSERT_EQ(alert->superview(), parent) << "the end of the old fade left it up";
    EXPECT_EQ(alert->alpha(), 1);
    ASSERT_TRUE(ui.tapText("继续"));
    ui.playFramesUntilIdle();
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(alert->superview());
}

// A fast second tap lands while it fades in: neither its button nor the screen under it takes
// the tap, nor the next one right after; once it has been in sight half a second the same tap
// runs the button.
TEST_F(LMLiveAlertViewTest, ItTakesNoTapUntilItHasAppeared)
{
    int right = 0, under = 0;
    alert->setBlock2([&] { ++right; });
    auto beneath = Button::make(ButtonType::System);
    beneath->setFrame(parent->bounds());
    beneath->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++under; });
    parent->addSubview(beneath);
    show();
    // The button's centre in window coordinates, so that window taps land on it.
    const Point p = alert->button2()->convertPoint(alert->button2()->bounds().center(), nullptr);
    // At 0.15 s the fade-in is still running, and the tap must reach neither the alert's button
    // nor the full-screen button beneath it.
    advance(0.15);
    window->tap(p);
    EXPECT_EQ(right, 0);
    EXPECT_EQ(under, 0);
    // 0.45 s after showing, a tap at the same point is still refused.
    advance(0.3);
    window->tap(p);
    EXPECT_EQ(right, 0);
    // By 1.05 s the same tap runs the right-hand button, and the full-screen button beneath is
    // still never reached.
    advance(0.6);
    window->tap(p);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(under, 0);
}
