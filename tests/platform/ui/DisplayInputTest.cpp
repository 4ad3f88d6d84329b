/*
 * These tests check how DisplayInput turns desktop pointer, wheel and keyboard events into the
 * window's touches, scrolls, typed text and navigation. Each test gets a new key window from SetUp
 * and a DisplayInput at scale 2, so pixel positions passed in are halved into window points.
 * Results are read from views and delegates that log what reaches them, and from text fields and
 * navigation stacks. The UIDriver plays frames until idle so taps and animations settle before
 * each check. Most tests end by checking that the window holds no active touch, meaning every
 * finger DisplayInput made was ended or cancelled.
 */
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/DisplayInput.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchGrab.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

using namespace ui;
using Lines = std::vector<std::string>;

namespace {

// Writes each touch it gets as "phase x,y" in points.
class TouchLog : public View {
public:
    using View::View;
    // Each handler logs only the first touch of its set, since a mouse makes a single finger.
    void touchesBegan(const TouchSet& t, const Event&) override { add("began", t); }
    void touchesMoved(const TouchSet& t, const Event&) override { add("moved", t); }
    void touchesEnded(const TouchSet& t, const Event&) override { add("ended", t); }
    void touchesCancelled(const TouchSet& t, const Event&) override { add("cancelled", t); }
    Lines lines;

private:
    void add(const char* phase, const TouchSet& touches)
    {
        // The expected logs are in points, half the pixel values given to input: a press at
        // 200,400 logs as 100,200.
        const Point p = touches.front()->locationInView(nullptr);
        std::ostringstream out;
        // Default stream formatting prints whole doubles without a decimal part, which is what
        // keeps "100,200" matching exactly.
        out << phase << ' ' << p.x << ',' << p.y;
        lines.push_back(out.str());
    }
};

// Records the start and end of each drag the wheel makes; the flag on the end shows whether
// deceleration follows.
struct ScrollLog : ScrollViewDelegate {
    Lines lines;
    void scrollViewWillBeginDragging(ScrollView&) override { lines.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        lines.push_back(decelerate ? "didEndDragging decelerating" : "didEndDragging");
    }
};

struct ReturnLog : TextFieldDelegate {
    int returns = 0;
    // The comma operator counts the call first and then lets the return go ahead.
    bool textFieldShouldReturn(TextField&) override { return ++returns, true; }
};

class DisplayInputTest : public lmtest::Fresh {
protected:
    // The window is made key and visible after the base setup, so touches have a window to hit and
    // text fields can take focus.
    void SetUp() override
    {
        Fresh::SetUp();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }

    std::shared_ptr<Window> window;
    DisplayInput input{2}; // the default screen: 2 pixels a point
    // Plays frames until nothing is left pending, and can dump the view tree for a failure
    // message.
    lmtest::UIDriver driver;
};

} // namespace

TEST_F(DisplayInputTest, MouseButtonsBecomeOneFingerAndLeavingCancelsIt)
{
    // Steps default to 0,0 so a leave needs no position.
    struct Step {
        char kind; // p press, m move, r release, l leave
        double x = 0, y = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Lines expected;
    };
    // Traces: in the drag, the second move to 240,400 repeats the position and logs nothing, and
    // the release at 300,462 ends at 150,231 with no separate move. A leave cancels at the last
    // point, and later moves and the release are dropped. A move to 800 pixels is off the window,
    // so the finger is cancelled where it last was. A second press while down is ignored and does
    // not move the finger.
    const std::vector<Case> cases = {
        {"a click", {{'p', 200, 400}, {'r', 200, 400}}, {"began 100,200", "ended 100,200"}},
        {"a drag", {{'p', 200, 400}, {'m', 240, 400}, {'m', 240, 400}, {'m', 300, 460}, {'r', 300, 462}},
         {"began 100,200", "moved 120,200", "moved 150,230", "ended 150,231"}},
        {"hovering and a stray release", {{'m', 10, 10}, {'r', 10, 10}}, {}},
        {"leaving the window", {{'p', 200, 400}, {'m', 220, 400}, {'l'}, {'m', 240, 400}, {'r', 240, 400}},
         {"began 100,200", "moved 110,200", "cancelled 110,200"}},
        {"dragged off the screen", {{'p', 200, 400}, {'m', 800, 400}, {'r', 800, 400}}, {"began 100,200", "cancelled 100,200"}},
        {"released off the screen", {{'p', 200, 400}, {'r', -5, 400}}, {"began 100,200", "cancelled 100,200"}},
        {"a second press while down", {{'p', 200, 400}, {'p', 300, 300}, {'r', 200, 400}}, {"began 100,200", "ended 100,200"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pad covers the whole window so every in-window point lands on it.
        auto pad = std::make_shared<TouchLog>(window->bounds());
        window->addSubview(pad);
        for (const auto& s : c.steps) {
            switch (s.kind) {
            case 'p': input.pointerPressed({s.x, s.y}); break;
            case 'm': input.pointerMoved({s.x, s.y}); break;
            case 'r': input.pointerReleased({s.x, s.y}); break;
            case 'l': input.pointerLeft(); break;
            }
        }
        EXPECT_EQ(pad->lines, c.expected);
        // Whatever the ending, each case must leave the pointer up and no touch alive in the
        // window.
        EXPECT_FALSE(input.isPressed());
        EXPECT_EQ(window->activeTouchCount(), 0u);
        // Taken out so the next case's pad is the only one hit.
        pad->removeFromSuperview();
        advance(1); // no double taps between cases
    }
}

// The wheel drags the innermost scroll view under the pointer that can move that way, and
// stays within the content: no bounce, no pull past the top.
TEST_F(DisplayInputTest, TheWheelDragsTheScrollViewUnderThePointer)
{
    // 2000 points of content gives the list room to scroll vertically.
    auto list = std::make_shared<ScrollView>(window->bounds());
    list->setContentSize({375, 2000});
    auto listLog = std::make_shared<ScrollLog>();
    list->setDelegate(listLog);
    // The banner's content is three widths wide and exactly its own height, so it can only move
    // sideways.
    auto banner = std::make_shared<ScrollView>(Rect{0, 0, 375, 150});
    banner->setContentSize({375 * 3, 150});
    list->addSubview(banner);
    window->addSubview(list);

    // A turn that would move nothing is not taken and starts no drag, so the delegate hears
    // nothing.
    EXPECT_FALSE(input.wheel({200, 600}, 0, 1)) << "already at the top";
    EXPECT_TRUE(listLog->lines.empty());
    // Towards the person: the content moves up; over the banner too, which only scrolls sideways.
    EXPECT_TRUE(input.wheel({200, 600}, 0, -1));
    // Pixel 200,100 is point 100,50, inside the banner; the banner cannot move vertically, so the
    // list takes the two steps, making three in all.
    EXPECT_TRUE(input.wheel({200, 100}, 0, -2));
    EXPECT_EQ(list->contentOffset(), (Point{0, 3 * DisplayInput::kWheelStep}));
    EXPECT_EQ(banner->contentOffset(), (Point{0, 0}));
    // Each taken turn is one whole drag, a begin and an end with no deceleration.
    EXPECT_EQ(listLog->lines, (Lines{"willBeginDragging", "didEndDragging", "willBeginDragging", "didEndDragging"}));
    // A sideways turn over the banner moves the banner (now further down the screen).
    EXPECT_TRUE(input.wheel({200, 20}, 1, 0)) << driver.dumpTree();
    EXPECT_EQ(banner->contentOffset(), (Point{DisplayInput::kWheelStep, 0}));
    // A huge turn stops at the end of the content rather than overshooting.
    EXPECT_TRUE(input.wheel({200, 600}, 0, -1000));
    EXPECT_EQ(list->contentOffset(), list->maxContentOffset());
    EXPECT_FALSE(input.wheel({200, 600}, 0, -1)) << "already at the bottom";
    // With scrolling off the list refuses even a turn it has room for.
    list->setScrollEnabled(false);
    EXPECT_FALSE(input.wheel({200, 600}, 0, 1));
}

TEST_F(DisplayInputTest, KeyboardTextGoesToTheFocusedFieldAndTabMovesOn)
{
    // The tap at pixel 100,240 is point 50,120, inside this field.
    auto name = std::make_shared<TextField>(Rect{20, 100, 300, 40});
    auto mail = std::make_shared<TextField>(Rect{20, 160, 300, 40});
    auto returns = std::make_shared<ReturnLog>();
    mail->setDelegate(returns);
    window->addSubview(mail); // added first, but below: Tab goes by position
    window->addSubview(name);

    // Text with no first responder is not taken.
    EXPECT_FALSE(input.text("lost")) << "nothing focused";
    input.pointerPressed({100, 240});
    input.pointerReleased({100, 240});
    // Frames are played so the tap finishes and focus moves before the check.
    driver.playFramesUntilIdle();
    ASSERT_TRUE(name->isFirstResponder());
    EXPECT_TRUE(input.text("王小明"));
    EXPECT_TRUE(input.text("ab"));
    EXPECT_TRUE(input.key(DisplayKey::Backspace));
    // The result ends in "a", so Backspace removed the last whole character, b.
    EXPECT_EQ(name->text(), "王小明a");

    EXPECT_TRUE(input.key(DisplayKey::Tab));
    ASSERT_TRUE(mail->isFirstResponder());
    EXPECT_TRUE(input.text("demo@kelvora.com"));
    // Return asks the delegate once and adds nothing to the text.
    EXPECT_TRUE(input.key(DisplayKey::Return));
    EXPECT_EQ(returns->returns, 1);
    EXPECT_EQ(mail->text(), "demo@kelvora.com");
    // Tab from the last field wraps to the topmost one, which kept its text.
    EXPECT_TRUE(input.key(DisplayKey::Tab)) << "round to the first";
    EXPECT_TRUE(name->isFirstResponder());
    EXPECT_EQ(name->text(), "王小明a");
}

TEST_F(DisplayInputTest, EscapeGoesBackAsTheEdgeDragWould)
{
    auto nav = std::make_shared<NavigationController>();
    nav->initWithRootViewController(std::make_shared<ViewController>());
    window->setRootViewController(nav);
    driver.playFramesUntilIdle();
    // With only the root on the stack there is nothing to pop.
    EXPECT_FALSE(input.key(DisplayKey::Escape)) << "nothing to go back to";

    auto top = std::make_shared<ViewController>();
    nav->pushViewController(top, false);
    driver.playFramesUntilIdle();
    // This screen has no back button of its own, so with the edge gesture off Escape has no way
    // back.
    nav->interactivePopGestureRecognizer()->setEnabled(false);
    EXPECT_FALSE(input.key(DisplayKey::Escape)) << "this screen refuses the gesture";
    // Playing frames must still reach idle, and the stack must be untouched.
    ASSERT_TRUE(driver.playFramesUntilIdle());
    EXPECT_EQ(nav->topViewController(), top);

    nav->interactivePopGestureRecognizer()->setEnabled(true);
    EXPECT_TRUE(input.key(DisplayKey::Escape));
    ASSERT_TRUE(driver.playFramesUntilIdle());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // The edge drag Escape made must have ended, not been left in the window.
    EXPECT_EQ(window->activeTouchCount(), 0u);
}

// A screen that refuses the edge drag (a player) still goes back on Escape: its own back button is
// pressed, tapped where it shows (so whatever covers it takes the tap), or pressed as it is when
// its bar has faded out, but not while an alert holds the window's touches.
TEST_F(DisplayInputTest, EscapePressesTheBackButtonOfAScreenThatRefusesTheEdgeDrag)
{
    auto nav = std::make_shared<NavigationController>();
    nav->initWithRootViewController(std::make_shared<ViewController>());
    // The controller's own bar is hidden, so the only back button is the one the player builds.
    nav->setNavigationBarHidden(true, false);
    window->setRootViewController(nav);
    driver.playFramesUntilIdle();

    enum class Bar { Shown, Faded, FadedUnderAlert };
    for (const Bar look : {Bar::Shown, Bar::Faded, Bar::FadedUnderAlert}) {
        SCOPED_TRACE(int(look));
        auto player = std::make_shared<ViewController>();
        nav->pushViewController(player, false);
        driver.playFramesUntilIdle();
        // Turned off per pushed screen, so Escape must fall back to the back button.
        nav->interactivePopGestureRecognizer()->setEnabled(false);
        // The screen's own bar inside a view that fades with the player's controls.
        auto controls = std::make_shared<View>(Rect{0, 0, 375, 64});
        auto bar = std::make_shared<NavigationBar>(Rect{0, 20, 375, 44});
        auto item = std::make_shared<NavigationItem>();
        auto back = Button::make(ButtonType::Custom);
        back->setFrame({0, 0, 44, 44});
        int presses = 0;
        // Counts presses and pops as the screen's own back action would.
        back->addAction(ControlEvent::TouchUpInside, [&presses, nav](Control&) {
            ++presses;
            nav->popViewControllerAnimated(true);
        });
        item->setLeftBarButtonItem(std::make_shared<BarButtonItem>(back));
        bar->pushNavigationItem(item, false);
        controls->addSubview(bar);
        player->view()->addSubview(controls);
        // Only set for the alert case; while it exists the box holds the window's touches.
        std::unique_ptr<TouchGrab> alert;
        if (look != Bar::Shown)
            controls->setAlpha(0);
        if (look == Bar::FadedUnderAlert) {
            auto box = std::make_shared<View>(Rect{60, 300, 255, 120});
            player->view()->addSubview(box);
            alert = std::make_unique<TouchGrab>(box);
        }
        driver.playFramesUntilIdle();

        // Escape goes back whether the bar is shown or faded, but not while the alert holds
        // touches.
        const bool goes = look != Bar::FadedUnderAlert;
        EXPECT_EQ(input.key(DisplayKey::Escape), goes);
        ASSERT_TRUE(driver.playFramesUntilIdle());
        EXPECT_EQ(presses, goes ? 1 : 0);
        EXPECT_EQ(nav->viewControllers().size(), goes ? 1u : 2u);
        EXPECT_EQ(window->activeTouchCount(), 0u);
        // The grab is let go before cleanup so the pop below and the next round are not blocked.
        alert.reset();
        // Pops without animation so every round starts from the root alone.
        if (!goes)
            nav->popViewControllerAnimated(false);
        ASSERT_TRUE(driver.playFramesUntilIdle());
    }
}

// A pad types only its own keys: letters typed on the desktop keyboard into a number field go
// nowhere, and a key with nothing the pad has is not taken.
TEST_F(DisplayInputTest, AFieldWithAPadTakesOnlyWhatThePadTypes)
{
    struct Case {
        KeyboardType type;
        const char* typed;
        const char* kept;
    };
    // Traces: the number pad keeps only digits; the phone pad also keeps +, * and #, dropping the
    // space, dash and x; the decimal pad keeps digits and the dot; the default keyboard keeps
    // everything.
    for (const Case& c : {Case{KeyboardType::NumberPad, "a1b2 c3", "123"}, Case{KeyboardType::PhonePad, "+86 138-x*#", "+86138*#"},
                          Case{KeyboardType::DecimalPad, "1.5kg", "1.5"}, Case{KeyboardType::Default, "ab 1", "ab 1"}}) {
        SCOPED_TRACE(c.typed);
        auto field = std::make_shared<TextField>(Rect{20, 100, 300, 40});
        field->setKeyboardType(c.type);
        window->addSubview(field);
        advance(1); // no double taps between cases
        input.pointerPressed({100, 240});
        input.pointerReleased({100, 240});
        driver.playFramesUntilIdle();
        ASSERT_TRUE(field->isFirstResponder());
        // One character per call, as keys are typed one by one.
        for (const char* key = c.typed; *key; ++key)
            input.text(std::string(1, *key));
        EXPECT_EQ(field->text(), c.kept);
        if (c.type != KeyboardType::Default) {
            // A string with no character the pad has is refused and leaves the text as it was.
            EXPECT_FALSE(input.text("abc")) << "nothing the pad has";
        }
        EXPECT_EQ(field->text(), c.kept);
        field->removeFromSuperview();
    }
}

// Escape on a presented screen with nothing to go back to presses its close button, through the
// window as a finger would: the screen goes, and a screen without such a button stays.
TEST_F(DisplayInputTest, EscapeClosesAPresentedScreenWithItsOwnCloseButton)
{
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    driver.playFramesUntilIdle();
    // With nothing presented Escape has nothing to close.
    EXPECT_FALSE(input.key(DisplayKey::Escape)) << "nothing presented";

    for (const bool hasClose : {true, false}) {
        SCOPED_TRACE(hasClose);
        auto modal = std::make_shared<ViewController>();
        int closes = 0;
        if (hasClose) {
            // Sized to its title so it has a frame a tap can land on.
            auto close = Button::make(ButtonType::System);
            close->setTitle("关闭", ControlState::Normal);
            close->sizeToFit();
            // A weak reference keeps the action from holding the screen it dismisses.
            std::weak_ptr<ViewController> weak = modal;
            close->addAction(ControlEvent::TouchUpInside, [&closes, weak](Control&) {
                ++closes;
                if (auto m = weak.lock())
                    m->dismissViewControllerAnimated(true);
            });
            modal->navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(close));
        }
        // Wrapped so the screen's navigation item shows its close button in a bar.
        auto nav = std::make_shared<NavigationController>();
        nav->initWithRootViewController(modal);
        root->presentViewController(nav, false);
        ASSERT_TRUE(driver.playFramesUntilIdle());
        // Escape is taken only when there is a close button to press.
        EXPECT_EQ(input.key(DisplayKey::Escape), hasClose);
        ASSERT_TRUE(driver.playFramesUntilIdle());
        EXPECT_EQ(closes, hasClose ? 1 : 0);
        EXPECT_EQ(bool(root->presentedViewController()), !hasClose);
        EXPECT_EQ(window->activeTouchCount(), 0u);
        // A screen left presented is dismissed without animation so the next round starts clean.
        if (root->presentedViewController())
            root->dismissViewControllerAnimated(false);
        ASSERT_TRUE(driver.playFramesUntilIdle());
    }
}
