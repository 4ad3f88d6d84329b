#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TapGuard.h"
#include "platform/ui/TouchGrab.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

// A screen of named buttons, each counting the taps it takes, and a script of touches and
// changes at given times since the first tap.
struct Scene {
    std::shared_ptr<Window> window;
    std::map<std::string, std::shared_ptr<Button>> buttons;
    std::map<std::string, int> taps;
    std::unique_ptr<TouchGrab> grab;
    std::shared_ptr<Window> alert;

    std::shared_ptr<Button> add(const std::string& name, Rect frame, View* into = nullptr)
    {
        auto button = Button::make(ButtonType::Custom);
        button->setFrame(frame);
        // Each looks its own, as the rule judges what shows.
        button->setBackgroundColor(Color::hex(0x204060 + uint32_t(std::hash<std::string>{}(name) & 0x3F3F3F)));
        button->addAction(ControlEvent::TouchUpInside, [this, name](Control&) { ++taps[name]; });
        buttons[name] = button;
        (into ? *into : *window).addSubview(button);
        return button;
    }
    Point at(const std::string& name) const
    {
        auto& b = buttons.at(name);
        return b->convertPoint(b->bounds().center(), nullptr);
    }
    void tap(Point p) { window->tap(p); }
    void tap(const std::string& name) { tap(at(name)); }
};

// A keyboard: one view whose keys are places on it, as the drawn keyboard's are.
class Keys : public View {
public:
    explicit Keys(const Rect& frame) : View(frame) { setTouchPad(true); }
    void touchesEnded(const TouchSet&, const Event&) override { ++typed; }
    int typed = 0;
};

struct Step {
    core::Seconds at;
    std::function<void(Scene&)> act;
};

struct Case {
    std::string name;
    std::function<void(Scene&)> setUp;
    std::vector<Step> steps;
    std::map<std::string, int> taps; // what each button took at the end
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The buttons every case starts with: A, and its neighbour N 30 pt to the right, both long in sight.
const Rect kA{20, 100, 100, 44};
const Rect kN{150, 100, 100, 44};
const Rect kHere{20, 300, 100, 44};
const Point kNowhere{300, 600};

// B appears at kHere, in the layer already in sight.
auto appearsHere(const std::string& name = "B")
{
    return [name](Scene& s) { s.add(name, kHere); };
}
// A layer comes over the lower screen holding B at kHere: in place at once, or still moving.
auto layerComes(bool moving)
{
    return [moving](Scene& s) {
        auto layer = std::make_shared<View>(Rect{0, 250, 375, 417});
        s.window->addSubview(layer);
        s.add("B", kHere.offsetBy(0, -250), layer.get());
        TapGuard::shared().layerCame(*layer, moving);
    };
}
auto layerSettles()
{
    return [](Scene& s) { TapGuard::shared().settled(*s.buttons["B"]->superview()); };
}
auto tapOn(const std::string& name)
{
    return [name](Scene& s) { s.tap(name); };
}
auto tapAt(Point p)
{
    return [p](Scene& s) { s.tap(p); };
}
const Point kHereMiddle{70, 322};
const Point kAMiddle{70, 122};

// The row at kHere taken away and one like it put in its place, in one frame: a reload.
auto replacedRow()
{
    return [](Scene& s) {
        const Color look = s.buttons["Row"]->backgroundColor();
        s.buttons["Row"]->removeFromSuperview();
        s.add("Row2", kHere)->setBackgroundColor(look);
    };
}

const Case kCases[] = {
    // Bursts: taps under half a second apart, one's end to the next one's start.
    {"NeighbourAt150ms", {}, {{0, tapOn("A")}, {0.15, tapOn("N")}}, {{"A", 1}, {"N", 1}}},
    {"NeighbourAt450ms", {}, {{0, tapOn("A")}, {0.45, tapOn("N")}, {0.9, tapOn("A")}}, {{"A", 2}, {"N", 1}}},
    {"APauseEndsTheBurst", {}, {{0, tapOn("A")}, {0.05, layerComes(false)}, {0.2, tapAt(kHereMiddle)}, {0.75, tapAt(kHereMiddle)}},
     {{"A", 1}, {"B", 1}}},
    {"ADragEndsTheBurst", {},
     {{0, tapOn("A")}, {0.05, layerComes(false)}, {0.1, [](Scene& s) { s.window->drag({200, 20}, {200, 90}); }}, {0.2, tapAt(kHereMiddle)}},
     {{"A", 1}, {"B", 1}}},

    // a. A spot the burst touched reaches only the view that took it there, the same object in
    // the same place, until the burst ends.
    {"TheSameSpotHammered", {}, {{0, tapOn("A")}, {0.15, tapOn("A")}, {0.5, tapOn("A")}, {0.95, tapOn("A")}}, {{"A", 4}}},
    {"TheSameViewAfterSomethingPassedOverIt", {},
     {{0, tapOn("A")}, {0.05, [](Scene& s) { s.add("Over", kA); }}, {0.1, [](Scene& s) { s.buttons["Over"]->removeFromSuperview(); }},
      {0.2, tapOn("A")}},
     {{"A", 2}, {"Over", 0}}},
    {"ALookAlikePutBackTakesNothing",
     [](Scene& s) { s.add("Row", kHere); },
     {{0, tapOn("Row")}, {0.05, replacedRow()}, {0.3, tapAt(kHereMiddle)}, {0.7, tapAt(kHereMiddle)}, {1.5, tapAt(kHereMiddle)}},
     {{"Row", 1}, {"Row2", 1}}},
    {"WhatTheFirstTapUncoveredTakesNothing",
     [](Scene& s) {
         s.add("Under", kA);
         s.window->bringSubviewToFront(s.buttons["A"].get());
     },
     {{0, [](Scene& s) {
           s.tap("A");
           s.buttons["A"]->removeFromSuperview();
       }},
      {0.45, tapAt(kAMiddle)}, {0.9, tapAt(kAMiddle)}, {1.35, tapAt(kAMiddle)}, {2.0, tapAt(kAMiddle)}},
     {{"A", 1}, {"Under", 1}}},
    {"TheSameViewMoved", {},
     {{0, tapOn("A")}, {0.1, [](Scene& s) { s.buttons["A"]->setFrame(kA.offsetBy(5, 0)); }}, {0.2, tapAt(kAMiddle)}},
     {{"A", 1}}},
    {"WhatHoldsTheViewMoved",
     [](Scene& s) {
         auto holder = std::make_shared<View>(Rect{0, 400, 375, 100});
         s.window->addSubview(holder);
         s.add("Held", {20, 20, 100, 44}, holder.get());
     },
     {{0, tapOn("Held")}, {0.1, [](Scene& s) { s.buttons["Held"]->superview()->setFrame({0, 404, 375, 100}); }}, {0.2, tapAt({70, 442})}},
     {{"Held", 1}}},
    // The window's bare ground is no control a finger aims at.
    {"ATapOnBareGroundClaimsNoSpot", {}, {{0, tapAt(kHereMiddle)}, {0.1, appearsHere()}, {0.3, tapAt(kHereMiddle)}}, {{"B", 1}}},
    // Beside the spot, a finger's width away and outside the view that took it: a new spot.
    {"BesideTheSpot", {}, {{0, tapAt({115, 122})}, {0.05, [](Scene& s) { s.add("Next", {122, 100, 20, 44}); }}, {0.2, tapAt({130, 122})}},
     {{"A", 1}, {"Next", 1}}},
    {"AnAlertWindowWhereTheFingerWas", {},
     {{0, tapOn("A")},
      {0.1, [](Scene& s) {
           s.alert = std::make_shared<Window>();
           s.alert->setWindowLevel(WindowLevelAlert);
           auto ok = Button::make(ButtonType::Custom);
           ok->setFrame(kA);
           ok->addAction(ControlEvent::TouchUpInside, [&s](Control&) { ++s.taps["OK"]; });
           s.alert->addSubview(ok);
           s.alert->makeKeyAndVisible();
       }},
      {0.3, [](Scene& s) { s.alert->tap(s.at("A")); }}, {0.9, [](Scene& s) { s.alert->tap(s.at("A")); }}},
     {{"A", 1}, {"OK", 1}}},

    // b. A new spot reaches what is under it, unless its layer came in the burst and has not been
    // at rest 0.3 s.
    {"ChangesInsideALayerInSight", [](Scene& s) { s.add("Row", kHere); },
     {{0, tapOn("A")}, {0.05, [](Scene& s) { s.buttons["N"]->setBackgroundColor(Color::hex(0xFF0000)); }}, {0.06, replacedRow()},
      {0.15, tapOn("N")}, {0.3, tapAt(kHereMiddle)}},
     {{"A", 1}, {"N", 1}, {"Row2", 1}}},
    {"ANewViewInALayerInSight", {}, {{0, tapOn("A")}, {0.05, appearsHere()}, {0.15, tapAt(kHereMiddle)}}, {{"A", 1}, {"B", 1}}},
    {"ALayerThatCameRefusedAt250ms", {}, {{0, tapOn("A")}, {0.05, layerComes(false)}, {0.3, tapAt(kHereMiddle)}}, {{"A", 1}, {"B", 0}}},
    {"ALayerThatCameReachedAt350ms", {}, {{0, tapOn("A")}, {0.05, layerComes(false)}, {0.4, tapAt(kHereMiddle)}}, {{"A", 1}, {"B", 1}}},
    // A touch refused leaves no claim on its spot.
    {"ALayerCountsFromItsRest", {},
     {{0, tapOn("A")}, {0.05, layerComes(true)}, {0.3, layerSettles()}, {0.45, tapAt(kHereMiddle)}, {0.65, tapAt(kHereMiddle)}},
     {{"A", 1}, {"B", 1}}},
    {"AnAnimationAroundALayerAtRestMovesNothing", {},
     {{0, layerComes(false)}, {0.2, tapOn("A")}, {0.25, [](Scene& s) { TapGuard::shared().settled(*s.window); }}, {0.45, tapAt(kHereMiddle)}},
     {{"A", 1}, {"B", 1}}},
    {"ALayerNeverSettledRestsASecondAfter", {},
     {{0, tapOn("A")}, {0.05, layerComes(true)}, {0.3, tapOn("N")}, {0.7, tapOn("N")}, {1.1, tapOn("N")}, {1.3, tapAt(kHereMiddle)},
      {1.45, tapAt(kHereMiddle)}},
     {{"A", 1}, {"N", 3}, {"B", 1}}},
    {"ALayerSeenBeforeTheBurst", {}, {{0, layerComes(false)}, {0.3, tapOn("A")}, {0.4, tapAt(kHereMiddle)}}, {{"A", 1}, {"B", 1}}},
    {"ALayerStillUnseenWhenTheBurstBegan", {}, {{0, layerComes(false)}, {0.1, tapOn("A")}, {0.2, tapAt(kHereMiddle)}}, {{"A", 1}, {"B", 0}}},
    // Touches held off or refused extend the burst all the same.
    {"ExtendedByATouchDuringATransition", {},
     {{0, tapOn("A")}, {0.2, [](Scene&) { Window::beginIgnoringInteractionEvents(); }}, {0.4, tapOn("N")},
      {0.42, [](Scene&) { Window::endIgnoringInteractionEvents(); }}, {0.45, layerComes(false)}, {0.7, tapAt(kHereMiddle)}},
     {{"A", 1}, {"N", 0}, {"B", 0}}},
    {"ExtendedByATouchOutsideAModalView", {},
     {{0, tapOn("A")}, {0.1, [](Scene& s) { s.grab = std::make_unique<TouchGrab>(s.buttons["A"]); }}, {0.3, tapOn("N")},
      {0.32, [](Scene& s) { s.grab.reset(); }}, {0.35, layerComes(false)}, {0.6, tapAt(kHereMiddle)}},
     {{"A", 1}, {"N", 0}, {"B", 0}}},
};

class TapGuardTest : public lmtest::Fresh, public ::testing::WithParamInterface<Case> {};

} // namespace

TEST_P(TapGuardTest, ATapReachesOnlyWhatThePersonCouldHaveSeen)
{
    const Case& c = GetParam();
    Scene s;
    s.window = std::make_shared<Window>();
    s.window->makeKeyAndVisible();
    s.add("A", kA);
    s.add("N", kN);
    if (c.setUp)
        c.setUp(s);
    s.window->updateIfNeeded();
    advance(2);
    const core::Seconds start = core::now();
    for (const auto& step : c.steps) {
        advance(start + step.at - core::now());
        loop().runUntilIdle();
        step.act(s);
        loop().runUntilIdle();
    }
    for (const auto& [name, expected] : c.taps)
        EXPECT_EQ(s.taps[name], expected) << name;
    EXPECT_EQ(s.window->activeTouchCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TapGuardTest, ::testing::ValuesIn(kCases), [](const auto& info) { return info.param.name; });

namespace {
class TapGuardScreensTest : public lmtest::Fresh {};
} // namespace

// A triple tap on the back arrow, 0.3 s apart: the first pops a screen, the second lands in the
// 0.35-s transition, and the third, 0.3 s after that, finds a new back arrow it never saw.
TEST_F(TapGuardScreensTest, ATripleTapOnTheBackArrowPopsOneScreen)
{
    for (const core::Seconds gap : {0.15, 0.25, 0.3, 0.35, 0.45}) {
        SCOPED_TRACE(gap);
        auto nav = std::make_shared<NavigationController>();
        nav->initWithRootViewController(std::make_shared<ViewController>());
        auto window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        window->setRootViewController(nav);
        for (int i = 0; i < 3; ++i)
            nav->pushViewController(std::make_shared<ViewController>(), false);
        window->updateIfNeeded();
        advance(2);
        auto back = nav->navigationBar()->backButton();
        ASSERT_TRUE(back);
        const Point p = back->convertPoint(back->bounds().center(), nullptr);
        for (int tap = 0; tap < 3; ++tap) {
            window->tap(p);
            advance(gap);
            loop().runUntilIdle();
        }
        advance(1);
        loop().runUntilIdle();
        EXPECT_EQ(nav->viewControllers().size(), 3u);
        window->tap(p);
        advance(1);
        loop().runUntilIdle();
        EXPECT_EQ(nav->viewControllers().size(), 2u) << "a deliberate tap after a pause goes back";
    }
}

// Typing every 0.2 s on a keyboard as a panel comes up over part of it: keys elsewhere still
// type, and the panel takes none of the taps its first half second.
TEST_F(TapGuardScreensTest, APanelThatAppearsUnderATypingFingerTakesNoneOfItsTaps)
{
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto keys = std::make_shared<Keys>(Rect{0, 451, 375, 216});
    window->addSubview(keys);
    int panelTaps = 0;
    auto quit = Button::make(ButtonType::Custom);
    quit->setBackgroundColor(Color::hex(0xE04040));
    quit->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++panelTaps; });
    window->updateIfNeeded();
    advance(2);
    const Point underPanel{100, 600}, elsewhere{300, 480};
    for (int i = 0; i < 10; ++i) {
        if (i == 3) {
            quit->setFrame({0, 560, 200, 80});
            window->addSubview(quit);
        }
        window->tap(i % 2 ? elsewhere : underPanel);
        advance(0.2);
        loop().runUntilIdle();
    }
    EXPECT_EQ(panelTaps, 0) << "a finger typing there since before it came aims at the keys";
    EXPECT_EQ(keys->typed, 3 + 4) << "three keys before the panel, then those beside it";
}

// A screen pushed by the first tap is a layer that came: its button at a new spot waits until
// the screen has been at rest 0.3 s, and a tap on the spot of the first reaches nothing new.
TEST_F(TapGuardScreensTest, AScreenPushedByTheFirstTapWaitsToBeSeen)
{
    auto nav = std::make_shared<NavigationController>();
    auto root = std::make_shared<ViewController>();
    nav->initWithRootViewController(root);
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    window->setRootViewController(nav);
    auto next = std::make_shared<ViewController>();
    int opened = 0, nextTaps = 0;
    auto open = Button::make(ButtonType::Custom);
    open->setFrame({20, 200, 150, 44});
    open->addAction(ControlEvent::TouchUpInside, [&](Control&) {
        ++opened;
        nav->pushViewController(next, true);
    });
    root->view()->addSubview(open);
    auto button = Button::make(ButtonType::Custom);
    button->setFrame({20, 400, 150, 44});
    button->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++nextTaps; });
    next->view()->addSubview(button);
    window->updateIfNeeded();
    advance(2);
    const Point onOpen{95, 222}, onButton{95, 422};
    window->tap(onOpen);
    for (const core::Seconds gap : {0.45, 0.15}) {
        advance(gap);
        loop().runUntilIdle();
        window->tap(onButton);
    }
    EXPECT_EQ(nextTaps, 0) << "the screen came to rest at 0.35 s";
    advance(0.35);
    loop().runUntilIdle();
    window->tap(onButton);
    EXPECT_EQ(nextTaps, 1) << "seen for 0.3 s, in the same burst";
    advance(0.3);
    loop().runUntilIdle();
    window->tap(onOpen);
    advance(0.3);
    loop().runUntilIdle();
    window->tap(onOpen);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

// A clock set back while a burst is open ends it: taps are judged afresh, not refused until the
// clock catches up.
TEST_F(TapGuardScreensTest, AClockSetBackEndsTheBurst)
{
    Scene s;
    s.window = std::make_shared<Window>();
    s.window->makeKeyAndVisible();
    s.add("A", kA);
    s.window->updateIfNeeded();
    advance(2);
    s.tap("A");
    layerComes(false)(s);
    auto& clock = dynamic_cast<core::VirtualClock&>(core::RunLoop::main().clock());
    clock.set(clock.now() - 40);
    advance(0.1);
    s.tap(kHereMiddle);
    s.tap(kAMiddle);
    EXPECT_EQ(s.taps["B"], 1);
    EXPECT_EQ(s.taps["A"], 2);
}
