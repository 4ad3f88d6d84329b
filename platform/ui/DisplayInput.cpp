#include "platform/ui/DisplayInput.h"

#include <algorithm>
#include <vector>

#include "platform/core/Assert.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Control.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TouchGrab.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

Point inWindow(const Window& window, Point screen)
{
    const Rect f = window.frame();
    return {screen.x - f.x(), screen.y - f.y()};
}

// The frontmost shown window with a view at the point takes the touch, as on the screen.
std::shared_ptr<Window> windowAt(Point screen)
{
    auto all = Window::windows();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        auto& w = *it;
        if (!w->isHidden() && w->hitTest(inWindow(*w, screen)))
            return w;
    }
    return Window::keyWindow();
}

bool acceptsText(const View& view)
{
    if (auto f = dynamic_cast<const TextField*>(&view))
        return f->canBecomeFirstResponder();
    if (auto t = dynamic_cast<const TextView*>(&view))
        return t->canBecomeFirstResponder();
    return false;
}

// Text inputs a person could reach, in reading order (top to bottom, then left to right).
std::vector<std::shared_ptr<View>> textInputs(const std::shared_ptr<Window>& window)
{
    std::vector<std::pair<Point, std::shared_ptr<View>>> found;
    auto walk = [&](auto& self, const std::shared_ptr<View>& v) -> void {
        if (v->isHidden() || v->alpha() < kMinimumVisibleAlpha || !v->isUserInteractionEnabled())
            return;
        if (acceptsText(*v))
            found.emplace_back(v->convertPoint({0, 0}, nullptr), v);
        for (auto& sub : v->subviews())
            self(self, sub);
    };
    walk(walk, window);
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.y != b.first.y ? a.first.y < b.first.y : a.first.x < b.first.x;
    });
    std::vector<std::shared_ptr<View>> out;
    for (auto& [_, v] : found)
        out.push_back(v);
    return out;
}

// What a person is looking at, down through presented screens, tabs and stacks: the deepest
// navigation controller since the last presentation, and the frontmost presented screen.
struct Visible {
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<ViewController> presented;
};
Visible visibleScreens(std::shared_ptr<ViewController> vc)
{
    Visible found;
    for (int depth = 0; vc && depth < 64; ++depth) {
        if (auto presented = vc->presentedViewController()) {
            found.navigation = nullptr;
            found.presented = presented;
            vc = presented;
        } else if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) {
            found.navigation = nav;
            vc = nav->topViewController();
        } else if (auto tabs = std::dynamic_pointer_cast<TabBarController>(vc)) {
            vc = tabs->selectedViewController();
        } else {
            break;
        }
    }
    return found;
}

// The left button item of the frontmost shown bar under view that has one: a screen's back or
// close button, on the navigation controller's bar or on a bar of the screen's own. With faded,
// bars faded out of sight count too (a player's controls hide until the next tap).
std::shared_ptr<BarButtonItem> closeItem(const std::shared_ptr<View>& view, bool faded = false)
{
    std::shared_ptr<BarButtonItem> found;
    auto walk = [&](auto& self, const std::shared_ptr<View>& v) -> void {
        if (!faded && (v->isHidden() || v->alpha() < kMinimumVisibleAlpha))
            return;
        if (auto bar = std::dynamic_pointer_cast<NavigationBar>(v))
            if (auto top = bar->topItem())
                if (auto item = top->leftBarButtonItem(); item && item->isEnabled())
                    found = item;
        for (auto& sub : v->subviews())
            self(self, sub);
    };
    if (view)
        walk(walk, view);
    return found;
}

} // namespace

void DisplayInput::pointerPressed(Point pixel)
{
    LM_ASSERT_MAIN();
    if (m_pressed)
        return;
    const Point p = toPoints(pixel);
    auto window = windowAt(p);
    if (!window)
        return;
    m_pressed = true;
    m_last = p;
    m_touchWindow = window;
    window->sendTouch(TouchPhase::Began, inWindow(*window, p), kPointerTouch);
}

void DisplayInput::pointerMoved(Point pixel)
{
    LM_ASSERT_MAIN();
    if (!m_pressed)
        return;
    const Point p = toPoints(pixel);
    if (!Screen::main().bounds().contains(p))
        return pointerLeft();
    if (p == m_last)
        return;
    m_last = p;
    if (auto window = m_touchWindow.lock())
        window->sendTouch(TouchPhase::Moved, inWindow(*window, p), kPointerTouch);
}

void DisplayInput::pointerReleased(Point pixel)
{
    LM_ASSERT_MAIN();
    if (!m_pressed)
        return;
    m_pressed = false;
    const Point p = toPoints(pixel);
    if (auto window = m_touchWindow.lock()) {
        const bool inside = Screen::main().bounds().contains(p);
        window->sendTouch(inside ? TouchPhase::Ended : TouchPhase::Cancelled, inWindow(*window, inside ? p : m_last), kPointerTouch);
    }
}

void DisplayInput::pointerLeft()
{
    LM_ASSERT_MAIN();
    if (!m_pressed)
        return;
    m_pressed = false;
    if (auto window = m_touchWindow.lock())
        window->sendTouch(TouchPhase::Cancelled, inWindow(*window, m_last), kPointerTouch);
}

bool DisplayInput::wheel(Point pixel, double dx, double dy)
{
    LM_ASSERT_MAIN();
    const Point p = toPoints(pixel);
    auto window = windowAt(p);
    if (!window || (dx == 0 && dy == 0))
        return false;
    window->updateIfNeeded();
    const Point delta{dx * kWheelStep, -dy * kWheelStep};
    // The innermost scroll view that can move that way: a vertical turn over a sideways banner
    // scrolls the list around it.
    for (auto v = window->hitTest(inWindow(*window, p)); v; v = v->superview()) {
        if (auto scroll = std::dynamic_pointer_cast<ScrollView>(v); scroll && scroll->scrollByWheel(delta))
            return true;
    }
    return false;
}

bool DisplayInput::text(const std::string& utf8)
{
    LM_ASSERT_MAIN();
    return !utf8.empty() && Keyboard::shared().insertText(utf8);
}

bool DisplayInput::key(DisplayKey key)
{
    LM_ASSERT_MAIN();
    switch (key) {
    case DisplayKey::Backspace:
        return Keyboard::shared().deleteBackward();
    case DisplayKey::Return:
        return Keyboard::shared().pressReturn();
    case DisplayKey::Tab:
        return focusNextInput();
    case DisplayKey::Escape:
        return goBack();
    }
    return false;
}

bool DisplayInput::focusNextInput()
{
    auto window = Window::keyWindow();
    if (!window)
        return false;
    const auto inputs = textInputs(window);
    if (inputs.empty())
        return false;
    const auto current = std::dynamic_pointer_cast<View>(Responder::firstResponder());
    auto it = std::find(inputs.begin(), inputs.end(), current);
    const auto& next = (it == inputs.end() || it + 1 == inputs.end()) ? inputs.front() : *(it + 1);
    return next != current && next->becomeFirstResponder();
}

bool DisplayInput::goBack()
{
    auto window = Window::keyWindow();
    if (!window || m_pressed)
        return false;
    auto nav = visibleScreens(window->rootViewController()).navigation;
    auto view = nav ? nav->viewIfLoaded() : nullptr;
    if (nav && nav->isTransitioning())
        return false;
    if (!view || nav->viewControllers().size() < 2 || view->window().get() != window.get())
        return closePresented(*window);
    // A screen that refuses the drag (a player) goes back through its own back button.
    if (!nav->interactivePopGestureRecognizer()->isEnabled()) {
        auto top = nav->topViewController();
        return top && pressCloseButton(*window, top->viewIfLoaded());
    }
    // Otherwise the same drag a finger makes from the left edge.
    const Rect r = view->convertRect(view->bounds(), nullptr);
    const Point from{r.x() + 1, r.y() + r.height() / 2}, to{r.x() + r.width() * 2 / 3, from.y};
    const size_t before = nav->viewControllers().size();
    window->drag(from, to, 8, kEscapeTouch);
    return nav->isTransitioning() || nav->viewControllers().size() < before;
}

bool DisplayInput::closePresented(Window& window)
{
    auto presented = visibleScreens(window.rootViewController()).presented;
    if (!presented || presented->isBeingDismissed())
        return false;
    pressCloseButton(window, presented->viewIfLoaded());
    return presented->isBeingDismissed() || !presented->presentingViewController();
}

bool DisplayInput::pressCloseButton(Window& window, const std::shared_ptr<View>& view)
{
    // A button of the screen's own is tapped where it is, as a finger would, so whatever covers
    // it (an alert) takes the tap instead; a bar's plain item does what its button does.
    if (auto item = closeItem(view)) {
        window.updateIfNeeded();
        if (auto button = item->customView(); button && button->window().get() == &window) {
            const Point centre = button->convertPoint(button->bounds().center(), nullptr);
            window.sendTouch(TouchPhase::Began, centre, kEscapeTouch);
            window.sendTouch(TouchPhase::Ended, centre, kEscapeTouch);
        } else {
            item->perform();
        }
        return true;
    }
    // A faded bar's button cannot be tapped where it is: it is pressed as it is, unless an alert
    // holds the window's touches.
    auto item = closeItem(view, true);
    if (!item || TouchGrab::grabbingView(window))
        return false;
    if (auto control = std::dynamic_pointer_cast<Control>(item->customView()))
        control->sendActionsForControlEvents(uint32_t(ControlEvent::TouchUpInside));
    else
        item->perform();
    return true;
}

} // namespace ui
