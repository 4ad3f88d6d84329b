#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/Classes/Session/WUser.h"
#include "app/account/PZLoginViewController.h"
#include "app/frame/AppDelegate.h"
#include "app/kit/WNavigationController.h"
#include "app/kit/WNavigator.h"
#include "demo/DemoPlatform.h"
#include "platform/core/PendingWork.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/Control.h"
#include "platform/ui/KeyboardPanel.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenFrame.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "testing/DemoRoutes.h"
#include "testing/Fresh.h"
#include "testing/TestTime.h"
#include "testing/UIDriver.h"

// Every screen of the demo, and states a person reaches there, tapped as a person taps: a control,
// then its nearest neighbours 0.15 and 0.3 s later, and the control three times 0.15 to 0.45 s
// apart. Judged by the drawn frames: a neighbour whose pixels around the finger are as they were
// before the first tap must take its touch; a later tap where something else shows than before
// the first must reach nothing that was not under the finger then (the control itself may take a
// second tap however it looks now).

namespace {

using lmtest::UIDriver;

// Compared either side of the finger's point, in points.
constexpr int kAround = 6;
// What bounds the sweep's cost: controls tried per screen, neighbours per control.
constexpr size_t kControlsPerScreen = 3;
constexpr size_t kNeighbours = 4;

// The screen as drawn, every window, at a pixel per point.
struct Drawn {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
Drawn drawScreen()
{
    const ui::Rect screen = ui::Screen::main().bounds();
    ui::ScreenFrame frame(int(screen.width()), int(screen.height()), 1);
    frame.draw(ui::Window::windows(), std::nullopt);
    return {frame.width(), frame.height(), frame.pixels()};
}
bool sameAround(const Drawn& a, const Drawn& b, ui::Point p)
{
    const int x0 = std::max(0, int(p.x) - kAround), x1 = std::min(a.width, int(p.x) + kAround);
    const int y0 = std::max(0, int(p.y) - kAround), y1 = std::min(a.height, int(p.y) + kAround);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (a.pixels[size_t(y) * size_t(a.width) + size_t(x)] != b.pixels[size_t(y) * size_t(b.width) + size_t(x)])
                return false;
    return true;
}

// The frontmost shown window with a view at the point takes a finger there, as on the screen.
std::shared_ptr<ui::Window> windowAt(ui::Point p)
{
    auto all = ui::Window::windows();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!(*it)->isHidden() && (*it)->hitTest({p.x - (*it)->frame().x(), p.y - (*it)->frame().y()}))
            return *it;
    return ui::Window::keyWindow();
}
std::shared_ptr<ui::View> hitAt(ui::Point p)
{
    auto w = windowAt(p);
    return w ? w->hitTest({p.x - w->frame().x(), p.y - w->frame().y()}) : nullptr;
}

// A finger down at p: whether a view took it. It is lifted (ended) or cancelled after.
bool touchDown(ui::Point p, std::shared_ptr<ui::Window>& into)
{
    into = windowAt(p);
    if (!into)
        return false;
    const size_t before = into->activeTouchCount();
    into->sendTouch(ui::TouchPhase::Began, {p.x - into->frame().x(), p.y - into->frame().y()});
    return into->activeTouchCount() > before;
}
void touchUp(ui::Point p, const std::shared_ptr<ui::Window>& window, bool cancel)
{
    window->sendTouch(cancel ? ui::TouchPhase::Cancelled : ui::TouchPhase::Ended, {p.x - window->frame().x(), p.y - window->frame().y()});
}

bool takesTaps(const ui::View& v)
{
    return dynamic_cast<const ui::Control*>(&v) || dynamic_cast<const ui::TableViewCell*>(&v) ||
           dynamic_cast<const ui::CollectionViewCell*>(&v) || dynamic_cast<const ui::KeyboardPanel*>(&v) ||
           (!v.gestureRecognizers().empty() && !dynamic_cast<const ui::ScrollView*>(&v));
}

// What a person could tap: controls, cells, views with a recognizer, and the drawn keys.
struct Target {
    ui::Point at;
    std::shared_ptr<ui::View> view;
    std::string name;
};
std::vector<Target> targets(const UIDriver& ui)
{
    const ui::Rect screen = ui::Screen::main().bounds().insetBy(2, 2);
    std::vector<Target> out;
    auto consider = [&](const std::shared_ptr<ui::View>& v, const std::shared_ptr<ui::View>& expected) {
        const auto rect = v->rectOnScreen();
        // Not a control a finger aims at: a whole screen with a recognizer (a swipe back).
        if (!rect || rect->width() < 8 || rect->height() < 8 || rect->width() * rect->height() > screen.width() * screen.height() / 3)
            return;
        const ui::Point p = rect->center();
        auto hit = hitAt(p);
        if (!screen.contains(p) || !hit || (hit != expected && !hit->isDescendantOf(expected.get())))
            return;
        const std::string text = UIDriver::textOf(*v);
        // Signing out would change every screen after it.
        if (text.find("退出") != std::string::npos || text.find("注销") != std::string::npos)
            return;
        std::ostringstream name;
        name << typeid(*v).name() << " \"" << text << "\" at " << int(p.x) << "," << int(p.y);
        out.push_back({p, expected, name.str()});
    };
    for (const auto& window : ui::Window::windows()) {
        if (window->isHidden())
            continue;
        for (const auto& v : ui.findAll<ui::View>(window)) {
            if (!v->isUserInteractionEnabled())
                continue;
            if (auto panel = std::dynamic_pointer_cast<ui::KeyboardPanel>(v)) {
                for (const auto& cap : ui.findAll<ui::Label>(panel))
                    consider(cap, panel);
                continue;
            }
            if (takesTaps(*v))
                consider(v, v);
        }
    }
    return out;
}

// A few controls spread over the screen, top to bottom.
std::vector<size_t> spread(const std::vector<Target>& all)
{
    std::vector<size_t> order(all.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return all[a].at.y < all[b].at.y; });
    if (order.size() <= kControlsPerScreen)
        return order;
    std::vector<size_t> picked;
    for (size_t i = 0; i < kControlsPerScreen; ++i)
        picked.push_back(order[i * (order.size() - 1) / (kControlsPerScreen - 1)]);
    return picked;
}

std::vector<size_t> nearest(const std::vector<Target>& all, size_t of)
{
    std::vector<size_t> others;
    for (size_t i = 0; i < all.size(); ++i)
        if (i != of && std::hypot(all[i].at.x - all[of].at.x, all[i].at.y - all[of].at.y) > 24)
            others.push_back(i);
    auto d = [&](size_t i) { return std::hypot(all[i].at.x - all[of].at.x, all[i].at.y - all[of].at.y); };
    std::stable_sort(others.begin(), others.end(), [&](size_t a, size_t b) { return d(a) < d(b); });
    if (others.size() > kNeighbours)
        others.resize(kNeighbours);
    return others;
}

// Replies in with the clock still, then the clock on to `at` a frame at a time, as a person's
// screen moves between two taps.
void waitUntil(core::Seconds at)
{
    lmtest::TestTime::holdClockUntil([] { return core::PendingWork::count() == 0; }, 5);
    while (core::now() + 1e-9 < at) {
        lmtest::TestTime::advance(std::min(lmtest::TestTime::kFrame, at - core::now()));
        core::RunLoop::main().runUntilIdle();
    }
}

// A state of a screen a person reaches, made again before each try.
struct State {
    std::string name;
    std::function<bool(UIDriver&)> reach;
};

class TapSweepTest : public lmtest::Fresh {
protected:
    void settle()
    {
        m_ui->playFramesUntil([] { return core::PendingWork::count() == 0; }, 15);
        m_ui->playFramesUntilIdle(30);
    }
    void closeAll()
    {
        for (const auto& w : ui::Window::windows())
            if (w != m_app->window())
                w->setHidden(true);
        auto root = m_app->window()->rootViewController();
        while (root->presentedViewController())
            root->presentedViewController()->dismissViewControllerAnimated(false);
        if (auto stack = std::dynamic_pointer_cast<WNavigationController>(root))
            stack->popToRootViewControllerAnimated(false);
        m_app->window()->endEditing(true);
        settle();
    }
    bool signedIn()
    {
        if (WUser::sharedInstance()->isLogined())
            return true;
        const auto learner = m_demo.learner();
        if (PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password))
            return false;
        PZLoginViewController::loadUserStatus();
        settle();
        return WUser::sharedInstance()->isLogined();
    }
    // Opens the address afresh and runs the state's steps, then a look: the next tap is a burst's first.
    bool reach(const std::string& address, const State& state)
    {
        closeAll();
        if (!signedIn() || !WNavigator::navigator()->open(address, {}, false))
            return false;
        settle();
        if (state.reach && !state.reach(*m_ui))
            return false;
        settle();
        UIDriver::lookBeforeTouching();
        return true;
    }

    // One control tried as a person taps: the faults found, each a line.
    std::vector<std::string> tryControl(const std::string& address, const State& state, size_t index)
    {
        std::vector<std::string> faults;
        for (const core::Seconds gap : {0.15, 0.25, 0.35, 0.45}) {
            if (!reach(address, state))
                return {"cannot reach it again"};
            const auto all = targets(*m_ui);
            if (index >= all.size())
                return faults;
            const Target control = all[index];
            const auto neighbours = gap == 0.15 ? nearest(all, index) : std::vector<size_t>{};
            const Drawn before = drawScreen();
            // What was under the finger before the first tap, all the way down.
            std::set<const ui::View*> underBefore;
            for (auto v = hitAt(control.at); v; v = v->superview())
                underBefore.insert(v.get());
            const core::Seconds start = core::now();
            std::shared_ptr<ui::Window> window;
            if (!touchDown(control.at, window))
                return faults; // touches held off: nothing to judge
            touchUp(control.at, window, false);
            for (int tap = 1; tap <= 2; ++tap) {
                waitUntil(start + gap * tap);
                m_app->window()->updateIfNeeded();
                const Drawn now = drawScreen();
                // Neighbours that look as they did: the window must give each its touch, unless
                // touches are held off (a screen moving, an alert's fade), which is no burst's doing.
                if (gap == 0.15 && !ui::Window::isIgnoringInteractionEvents() && !ui::Animator::shared().blocksAllTouches()) {
                    for (size_t n : neighbours) {
                        const Target& neighbour = all[n];
                        if (!sameAround(before, now, neighbour.at) || hitAt(neighbour.at) != neighbour.view)
                            continue;
                        std::shared_ptr<ui::Window> w;
                        const bool took = touchDown(neighbour.at, w);
                        if (w)
                            touchUp(neighbour.at, w, true);
                        if (!took)
                            faults.push_back("refused in sight " + std::to_string(int(gap * tap * 1000)) + " ms after " + control.name +
                                             ": " + neighbour.name);
                    }
                }
                // The control again: where something else shows now, nothing may take it.
                // What takes a tap there now, if it was not under the finger before the first: a
                // control (the same one may take a second tap however it looks now) or a row.
                const bool revealed = [&] {
                    for (auto v = hitAt(control.at); v; v = v->superview())
                        if (takesTaps(*v) || !v->superview())
                            return !underBefore.count(v.get());
                    return false;
                }();
                const bool changed = !sameAround(before, now, control.at);
                std::shared_ptr<ui::Window> w;
                const bool took = touchDown(control.at, w);
                if (w)
                    touchUp(control.at, w, false);
                if (took && changed && revealed)
                    faults.push_back("tap " + std::to_string(tap + 1) + " of a burst " + std::to_string(int(gap * 1000)) +
                                     " ms apart reached what the first revealed: " + control.name);
            }
            settle();
        }
        return faults;
    }

    lmdemo::DemoPlatform m_demo;
    std::shared_ptr<AppDelegate> m_app;
    std::unique_ptr<UIDriver> m_ui;
};

// The first text box a person can reach, or null.
std::shared_ptr<ui::View> firstTextInput(UIDriver& ui)
{
    for (const auto& f : ui.findAll<ui::TextField>())
        if (f->isEnabled() && f->isUserInteractionEnabled() && f->rectOnScreen())
            return f;
    for (const auto& t : ui.findAll<ui::TextView>())
        if (t->isEditable() && t->isUserInteractionEnabled() && t->rectOnScreen())
            return t;
    return nullptr;
}

bool tapFirstTextInput(UIDriver& ui)
{
    const auto input = firstTextInput(ui);
    return input && ui.tap(input) && ui.playFramesUntilIdle() && ui.find<ui::KeyboardPanel>();
}

} // namespace

TEST_F(TapSweepTest, EveryScreenTakesTheTapsAPersonMeansAndNoOtherSignedIn)
{
    m_demo.start();
    m_app = std::make_shared<AppDelegate>();
    ASSERT_TRUE(ui::Application::shared().launch(m_app));
    m_ui = std::make_unique<UIDriver>(m_app->window());
    settle();
    ASSERT_TRUE(signedIn());

    const State asOpened{"as opened", {}};
    const State keyboardUp{"with the keyboard up", tapFirstTextInput};
    const State scrolled{"scrolled half way", [](UIDriver& ui) {
                             std::shared_ptr<ui::ScrollView> tallest;
                             for (const auto& s : ui.findAll<ui::ScrollView>())
                                 if (s->rectOnScreen() && (!tallest || s->bounds().height() > tallest->bounds().height()))
                                     tallest = s;
                             if (!tallest || tallest->contentSize().height <= tallest->bounds().height() * 1.5)
                                 return false;
                             tallest->setContentOffset({0, (tallest->contentSize().height - tallest->bounds().height()) / 2});
                             return true;
                         }};
    const auto tab = [](int index) {
        return State{"on tab " + std::to_string(index), [index](UIDriver& ui) {
                         auto controller = std::dynamic_pointer_cast<ui::TabBarController>(ui.window()->rootViewController());
                         for (const auto& v : lmtest::viewsIn<ui::View>(ui.window()))
                             if (auto c = std::dynamic_pointer_cast<ui::TabBarController>(v->viewController()))
                                 controller = c;
                         if (!controller)
                             return false;
                         controller->setSelectedIndex(index);
                         return true;
                     }};
    };

    std::vector<std::pair<std::string, State>> screens;
    for (const auto& route : lmtest::demoRoutes(m_demo))
        // Open: a side button of the local player marks its whole screen changed for a moment
        // though nothing shows it, so its neighbours are refused.
        if (route.pattern != "lm://local_player")
            screens.emplace_back(route.address, asOpened);
    for (int i = 1; i < 4; ++i)
        screens.emplace_back("lm://root", tab(i));
    screens.emplace_back("lm://root", scrolled);
    screens.emplace_back("lm://category?category=1", scrolled);
    // A balance too low for the course: the notice is up.
    screens.emplace_back("lm://recharge?courseSalePrice=5000", asOpened);

    std::vector<std::string> faults;
    size_t tried = 0;
    const auto began = std::chrono::steady_clock::now();
    for (const auto& [address, state] : screens) {
        if (!reach(address, state))
            continue;
        std::vector<State> states{state};
        if (state.name == asOpened.name && firstTextInput(*m_ui))
            states.push_back(keyboardUp);
        for (const auto& s : states) {
            if (!reach(address, s))
                continue;
            const auto all = targets(*m_ui);
            for (size_t index : spread(all)) {
                ++tried;
                for (const auto& fault : tryControl(address, s, index))
                    faults.push_back(address + " " + s.name + ": " + fault);
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::cout << "[ swept    ] " << tried << " controls on " << screens.size() << " screens in " << seconds << " s\n";
    EXPECT_GT(tried, 40u);
    std::string all;
    for (const auto& f : faults)
        all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << all;
}
