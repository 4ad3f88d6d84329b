#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
    using View::View;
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

// B appears at kHere.
auto appearsHere(const std::string& name = "B")
{
    return [name](Scene& s) { s.add(name, kHere); };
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

// The row at kHere taken away and a new one put in its place, in one frame: a reload.
auto replacedRow(std::optional<Color> look = std::nullopt)
{
    return [look](Scene& s) {
        s.buttons["Row"]->removeFromSuperview();
        auto row = s.add("Row", kHere);
        if (look)
            row->setBackgroundColor(*look);
    };
}

const Case kCases[] = {
    // The limits: a view that appeared after the first tap takes no tap 0.45 s later; after 0.55 s
    // the tap is a new burst's first.
    {"NewViewRefusedAt450ms", {}, {{0, tapOn("A")}, {0.05, appearsHere()}, {0.45, tapAt(kHereMiddle)}}, {{"A", 1}, {"B", 0}}},
    {"NewViewReachedAt550ms", {}, {{0, tapOn("A")}, {0.05, appearsHere()}, {0.55, tapAt(kHereMiddle)}}, {{"A", 1}, {"B", 1}}},
    // A view in sight for half a second is seen, burst or not.
    {"NewViewSeenForHalfASecond", {},
     {{0, tapOn("A")}, {0.05, appearsHere()}, {0.4, tapOn("N")}, {0.6, tapAt(kHereMiddle)}}, {{"A", 1}, {"N", 1}, {"B", 1}}},
    // Neighbours in sight all along take their taps, however quick.
    {"NeighbourAt150ms", {}, {{0, tapOn("A")}, {0.15, tapOn("N")}}, {{"A", 1}, {"N", 1}}},
    {"NeighbourAt300ms", {}, {{0, tapOn("A")}, {0.3, tapOn("N")}}, {{"A", 1}, {"N", 1}}},
    {"NeighbourAt450ms", {}, {{0, tapOn("A")}, {0.45, tapOn("N")}, {0.9, tapOn("A")}}, {{"A", 2}, {"N", 1}}},
    // Each touch dropped extends the burst: B comes at 0.35 s and is tapped at 0.7 s, 0.4 s after
    // a dropped touch and 0.7 s after the burst began.
    {"ExtendedByATouchTheRuleRefused", {},
     {{0, tapOn("A")}, {0.05, appearsHere("C")}, {0.3, tapOn("C")}, {0.35, [](Scene& s) { s.add("B", {150, 300, 100, 44}); }},
      {0.7, tapOn("B")}},
     {{"A", 1}, {"C", 0}, {"B", 0}}},
    {"ExtendedByATouchDuringATransition", {},
     {{0, tapOn("A")}, {0.2, [](Scene&) { Window::beginIgnoringInteractionEvents(); }}, {0.3, tapOn("N")},
      {0.32, [](Scene&) { Window::endIgnoringInteractionEvents(); }}, {0.35, appearsHere()}, {0.7, tapAt(kHereMiddle)}},
     {{"A", 1}, {"N", 0}, {"B", 0}}},
    {"ExtendedByATouchDuringABlockingAnimation", {},
     {{0, tapOn("A")},
      {0.2, [](Scene& s) {
           AnimationOptions options;
           options.blocksAllTouches = true;
           View::animate(0.15, 0, options, [&] { s.buttons["A"]->setAlpha(0.5); });
       }},
      {0.3, tapOn("N")}, {0.36, appearsHere()}, {0.7, tapAt(kHereMiddle)}},
     {{"A", 1}, {"N", 0}, {"B", 0}}},
    {"ExtendedByATouchOutsideAModalView", {},
     {{0, tapOn("A")}, {0.1, [](Scene& s) { s.grab = std::make_unique<TouchGrab>(s.buttons["A"]); }}, {0.3, tapOn("N")},
      {0.32, [](Scene& s) { s.grab.reset(); }}, {0.35, appearsHere()}, {0.7, tapAt(kHereMiddle)}},
     {{"A", 1}, {"N", 0}, {"B", 0}}},
    // A tap on nothing is a tap all the same.
    {"ExtendedByATapOnNoView", {},
     {{0, tapOn("A")}, {0.3, tapAt(kNowhere)}, {0.35, appearsHere()}, {0.7, tapAt(kHereMiddle)}}, {{"A", 1}, {"B", 0}}},
    // A drag ends the burst: a tap 0.2 s after it reaches what came meanwhile.
    {"ADragEndsTheBurst", {},
     {{0, tapOn("A")}, {0.1, appearsHere()}, {0.2, [](Scene& s) { s.window->drag({200, 400}, {200, 480}); }},
      {0.4, tapAt(kHereMiddle)}},
     {{"A", 1}, {"B", 1}}},
    // What the last tap went to takes the next one; what was under a view that left does not.
    {"TheSameViewAfterSomethingPassedOverIt", {},
     {{0, tapOn("A")}, {0.05, [](Scene& s) { s.add("Over", kA); }}, {0.1, [](Scene& s) { s.buttons["Over"]->removeFromSuperview(); }},
      {0.2, tapOn("A")}},
     {{"A", 2}, {"Over", 0}}},
    {"TheSameViewMovedIsNew", {},
     {{0, tapOn("A")}, {0.1, [](Scene& s) { s.buttons["A"]->setFrame({25, 100, 100, 44}); }}, {0.2, tapAt({70, 122})}},
     {{"A", 1}}},
    {"WhatAViewThatLeftCovered",
     [](Scene& s) { s.add("U", kHere); s.add("Cover", kHere); },
     {{0, tapOn("A")}, {0.1, [](Scene& s) { s.buttons["Cover"]->removeFromSuperview(); }}, {0.3, tapAt(kHereMiddle)}},
     {{"A", 1}, {"U", 0}, {"Cover", 0}}},
    {"WhatAViewThatMovedAwayCovered",
     [](Scene& s) { s.add("U", kHere); s.add("Cover", kHere); },
     {{0, tapOn("A")}, {0.1, [](Scene& s) { s.buttons["Cover"]->setFrame({20, 500, 100, 44}); }}, {0.3, tapAt(kHereMiddle)}},
     {{"A", 1}, {"U", 0}, {"Cover", 0}}},
    {"AViewShownAgain",
     [](Scene& s) { s.add("B", kHere)->setHidden(true); },
     {{0, tapOn("A")}, {0.1, [](Scene& s) { s.buttons["B"]->setHidden(false); }}, {0.3, tapAt(kHereMiddle)}},
     {{"A", 1}, {"B", 0}}},
    // An alert's window over the main one: its button, where the finger is, waits to be seen.
    {"AnAlertWindowOverTheMainOne", {},
     {{0, tapOn("A")},
      {0.1, [](Scene& s) {
           s.alert = std::make_shared<Window>();
           s.alert->setWindowLevel(WindowLevelAlert);
           auto ok = Button::make(ButtonType::Custom);
           ok->setFrame(kA);
           ok->setBackgroundColor(Color::hex(0x3366CC));
           ok->addAction(ControlEvent::TouchUpInside, [&s](Control&) { ++s.taps["OK"]; });
           s.alert->addSubview(ok);
           s.alert->makeKeyAndVisible();
       }},
      {0.3, [](Scene& s) { s.alert->tap(s.at("A")); }}, {0.9, [](Scene& s) { s.alert->tap(s.at("A")); }}},
     {{"A", 1}, {"OK", 1}}},
    // ...and what its window covered, once it is gone.
    // Changes a person never sees: steps inside one frame, beneath an opaque view on top, outside
    // what clips them, beyond what a view draws, or a view put back looking the same.
    {"StepsInsideOneFrame",
     [](Scene& s) { s.add("X", kHere); },
     {{0, tapOn("A")},
      {0.1, [](Scene& s) {
           s.buttons["X"]->setCenter(s.at("N"));
           s.buttons["X"]->setFrame(kHere);
       }},
      {0.2, tapOn("N")}},
     {{"A", 1}, {"N", 1}}},
    {"BeneathAnOpaqueViewOnTop",
     [](Scene& s) {
         s.add("U", {0, 400, 375, 100});
         s.add("Top", {0, 380, 375, 287});
     },
     {{0, tapOn("A")}, {0.1, [](Scene& s) { s.buttons["U"]->setFrame({0, 420, 375, 100}); }}, {0.2, tapOn("Top")}},
     {{"A", 1}, {"Top", 1}}},
    {"OutsideWhatClips",
     [](Scene& s) {
         auto clip = std::make_shared<View>(Rect{0, 300, 375, 100});
         clip->setClipsToBounds(true);
         s.window->addSubview(clip);
         s.add("Inside", {0, 0, 375, 100}, clip.get());
     },
     {{0, tapOn("A")}, {0.1, [](Scene& s) { s.buttons["Inside"]->setFrame({0, -150, 375, 100}); }}, {0.2, tapOn("N")}},
     {{"A", 1}, {"N", 1}}},
    {"AHintBeyondItsBox",
     [](Scene& s) { s.add("U", {100, 400, 175, 60}); },
     {{0, tapOn("A")},
      {0.1, [](Scene& s) {
           auto hint = std::make_shared<View>(Rect{0, 0, 375, 667});
           hint->setUserInteractionEnabled(false);
           auto box = std::make_shared<View>(Rect{100, 380, 175, 40});
           box->setBackgroundColor(Color::hex(0x333333));
           hint->addSubview(box);
           s.window->addSubview(hint);
       }},
      {0.2, tapOn("N")}, {0.3, tapAt({180, 390})}, {0.4, tapAt({180, 440})}},
     {{"A", 1}, {"N", 1}, {"U", 1}}},
    {"UnderAHintsBox",
     [](Scene& s) { s.add("U", {100, 400, 175, 60}); },
     {{0, tapOn("A")},
      {0.1, [](Scene& s) {
           auto box = std::make_shared<View>(Rect{100, 380, 175, 40});
           box->setBackgroundColor(Color::hex(0x333333).withAlpha(0.8));
           box->setUserInteractionEnabled(false);
           s.window->addSubview(box);
       }},
      {0.2, tapAt({180, 410})}},
     {{"A", 1}, {"U", 0}}},
    {"PutBackLookingTheSame",
     [](Scene& s) { s.add("Row", kHere); },
     {{0, tapOn("A")}, {0.1, replacedRow()}, {0.2, tapAt(kHereMiddle)}},
     {{"A", 1}, {"Row", 1}}},
    {"PutBackLookingOtherwise",
     [](Scene& s) { s.add("Row", kHere); },
     {{0, tapOn("A")}, {0.1, replacedRow(Color::hex(0xFF0000))}, {0.2, tapAt(kHereMiddle)}},
     {{"A", 1}, {"Row", 0}}},
    // A view out of sight put on top changes nothing.
    {"AHiddenViewRestacked",
     [](Scene& s) { s.add("Hidden", kN)->setHidden(true); s.window->sendSubviewToBack(s.buttons["Hidden"].get()); },
     {{0, tapOn("A")}, {0.1, [](Scene& s) { s.window->bringSubviewToFront(s.buttons["Hidden"].get()); }}, {0.2, tapOn("N")}},
     {{"A", 1}, {"N", 1}, {"Hidden", 0}}},
    // A finger hammering one spot aims at what was there: what its first tap revealed there takes
    // none of the burst's taps, however long it has shown.
    {"HammeredSpotRevealsNothing",
     [](Scene& s) {
         s.add("Under", kA);
         s.window->bringSubviewToFront(s.buttons["A"].get());
     },
     {{0, [](Scene& s) {
           s.tap("A");
           s.buttons["A"]->removeFromSuperview();
       }},
      {0.45, tapAt({70, 122})}, {0.9, tapAt({70, 122})}, {1.35, tapAt({70, 122})}, {2.0, tapAt({70, 122})}},
     {{"A", 1}, {"Under", 1}}},
    {"WhatAnAlertWindowThatWentCovered",
     [](Scene& s) {
         s.alert = std::make_shared<Window>();
         s.alert->setWindowLevel(WindowLevelAlert);
         s.alert->addSubview(std::make_shared<View>(Rect{0, 0, 375, 667}));
         s.alert->makeKeyAndVisible();
     },
     {{0, [](Scene& s) { s.alert->tap({300, 600}); }}, {0.1, [](Scene& s) { s.alert.reset(); }}, {0.3, tapOn("A")}},
     {{"A", 0}}},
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
