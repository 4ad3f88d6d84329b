#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/DisplayGeneration.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TouchGrab.h"
#include "platform/ui/ViewController.h"

namespace ui {

namespace {
// The last tap that ended anywhere on the screen, for the second-tap rule.
struct LastTap {
    std::weak_ptr<View> view;
    Point screenPoint;
    core::Seconds end = -1;
};

struct WindowState {
    std::weak_ptr<Window> key;
    int ignoring = 0;
    LastTap lastTap;
};
WindowState& windowState()
{
    return core::ProcessLocal<WindowState>::get();
}

// Every live window; not process state, as windows outlive a reset only while someone holds them.
std::vector<Window*>& allWindows()
{
    static auto* list = new std::vector<Window*>;
    return *list;
}

// Recognizers and views take a touch through the same four calls.
template <class Receiver>
void deliver(Receiver& receiver, TouchPhase phase, const TouchSet& touches, const Event& event)
{
    switch (phase) {
    case TouchPhase::Began:
        return receiver.touchesBegan(touches, event);
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
        return receiver.touchesMoved(touches, event);
    case TouchPhase::Ended:
        return receiver.touchesEnded(touches, event);
    case TouchPhase::Cancelled:
        return receiver.touchesCancelled(touches, event);
    }
}

constexpr core::Seconds kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 20;
// A person needs about a quarter of a second to see a new view, and a transition takes 0.35 s:
// a touch this soon after a tap, at the same spot, is the same gesture's second tap.
constexpr core::Seconds kSecondTapInterval = 0.5;

double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}
} // namespace

Point Touch::locationInView(const View* view) const
{
    return view ? view->convertPointFrom(m_location, nullptr) : m_location;
}

Point Touch::previousLocationInView(const View* view) const
{
    return view ? view->convertPointFrom(m_previous, nullptr) : m_previous;
}

Window::Window(const Rect& frame) : View(frame)
{
    m_window = this;
    allWindows().push_back(this);
    DisplayGeneration::changed();
}

Window::~Window()
{
    DisplayGeneration::changed();
    std::erase(allWindows(), this);
    m_window = nullptr;
}

std::vector<std::shared_ptr<Window>> Window::windows()
{
    std::vector<std::shared_ptr<Window>> out;
    for (Window* w : allWindows())
        if (auto self = std::static_pointer_cast<Window>(w->selfPtr()))
            out.push_back(self);
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a->m_level < b->m_level; });
    return out;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    LM_ASSERT_MAIN();
    if (controller == m_rootViewController)
        return;
    auto keep = selfPtr();
    if (auto old = std::exchange(m_rootViewController, controller)) {
        old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded() && old->viewIfLoaded()->superview().get() == this)
            old->viewIfLoaded()->removeFromSuperview();
        old->endAppearanceTransition();
    }
    if (!controller)
        return;
    auto v = controller->view();
    v->setFrame(bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    controller->beginAppearanceTransition(true, false);
    // Beneath whatever already floats in the window (alerts, hints).
    insertSubview(v, 0);
    controller->endAppearanceTransition();
}

void Window::makeKeyAndVisible()
{
    LM_ASSERT_MAIN();
    setHidden(false);
    const bool wasKey = isKeyWindow();
    windowState().key = std::static_pointer_cast<Window>(selfPtr());
    scheduleDisplayPass();
    if (!wasKey)
        core::NotificationCenter::defaultCenter().post(WindowDidBecomeKeyNotification, this);
}

bool Window::isKeyWindow() const
{
    LM_ASSERT_MAIN();
    return windowState().key.lock().get() == this;
}

std::shared_ptr<Window> Window::keyWindow()
{
    return windowState().key.lock();
}

void Window::beginIgnoringInteractionEvents() { ++windowState().ignoring; }
void Window::endIgnoringInteractionEvents() { windowState().ignoring = std::max(0, windowState().ignoring - 1); }
bool Window::isIgnoringInteractionEvents() { return windowState().ignoring > 0; }

Point Window::onScreen(Point location) const
{
    return {location.x + frame().x(), location.y + frame().y()};
}

void Window::forgetLastTapForTesting()
{
    windowState().lastTap = {};
}

bool Window::reachesLastTapTarget(const std::shared_ptr<View>& hit, Point screenPoint, core::Seconds now)
{
    auto& last = windowState().lastTap;
    if (last.end < 0 || now - last.end > kSecondTapInterval || distance(screenPoint, last.screenPoint) > kMultiTapDistance ||
        (hit && hit == last.view.lock()))
        return true;
    // Swallowed; a third tap of the same burst is measured from this one.
    last.end = now;
    return false;
}

void Window::scheduleDisplayPass()
{
    LM_ASSERT_MAIN();
    if (m_passScheduled)
        return;
    m_passScheduled = true;
    core::RunLoop::main().post(core::guarded(selfPtr(), [this] {
        m_passScheduled = false;
        updateIfNeeded();
    }));
}

void Window::updateIfNeeded()
{
    LM_ASSERT_MAIN();
    layoutSubtree();
    displaySubtree();
}

void Window::tap(Point location)
{
    LM_ASSERT_MAIN();
    sendTouch(TouchPhase::Began, location);
    sendTouch(TouchPhase::Ended, location);
}

void Window::drag(Point from, Point to, int steps, int touchId)
{
    LM_ASSERT_MAIN();
    steps = std::max(1, steps);
    sendTouch(TouchPhase::Began, from, touchId);
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        sendTouch(TouchPhase::Moved, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, touchId);
    }
    sendTouch(TouchPhase::Ended, to, touchId);
}

void Window::sendTouch(TouchPhase phase, Point location, int touchId)
{
    LM_ASSERT_MAIN();
    auto self = selfPtr();
    const core::Seconds now = core::now();
    std::shared_ptr<Touch> touch;
    if (phase == TouchPhase::Began) {
        if (isIgnoringInteractionEvents() || Animator::shared().blocksAllTouches() || m_touches.count(touchId))
            return;
        updateIfNeeded();
        auto hit = hitTest(location);
        const Point screenPoint = onScreen(location);
        // The second tap of a double tap goes where the first went, or nowhere: never to what the
        // first one revealed (a screen popped into view, an alert, the row under a closed alert).
        if (!reachesLastTapTarget(hit, screenPoint, now))
            return;
        // A modal view takes every touch of its window: one beginning outside it goes nowhere.
        const auto modal = TouchGrab::grabbingView(*this);
        if (modal && (!hit || !hit->isDescendantOf(modal.get())))
            return;
        touch = std::make_shared<Touch>();
        touch->m_id = touchId;
        touch->m_location = touch->m_previous = touch->m_start = location;
        touch->m_view = hit;
        touch->m_window = std::static_pointer_cast<Window>(self);
        touch->m_timestamp = now;
        const bool repeat = now - m_lastTapTime <= kMultiTapInterval &&
                            std::hypot(location.x - m_lastTapPoint.x, location.y - m_lastTapPoint.y) <= kMultiTapDistance;
        touch->m_tapCount = repeat ? m_lastTapCount + 1 : 1;
        View* const outside = modal ? modal->m_superview : nullptr;
        for (View* v = hit.get(); v && v != outside; v = v->m_superview) {
            for (auto& gr : v->gestureRecognizers()) {
                if (!gr->isEnabled() || gr->state() == GestureState::Failed)
                    continue;
                if (auto d = gr->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*gr, *touch))
                    continue;
                touch->m_recognizers.push_back(gr);
            }
        }
        m_touches[touchId] = touch;
    } else {
        auto it = m_touches.find(touchId);
        if (it == m_touches.end())
            return;
        touch = it->second;
        touch->m_previous = touch->m_location;
        touch->m_location = location;
        touch->m_timestamp = now;
    }
    touch->m_phase = phase;
    Event event;
    event.m_touches = {touch};
    event.m_timestamp = now;
    const TouchSet set{touch};

    for (auto& gr : std::vector<std::shared_ptr<GestureRecognizer>>(touch->m_recognizers)) {
        const GestureState s = gr->state();
        if (s == GestureState::Failed || s == GestureState::Cancelled || (s == GestureState::Ended && phase != TouchPhase::Began))
            continue;
        deliver(*gr, phase, set, event);
    }
    resolveRecognizers(*touch, event);

    if (touch->m_deliverToView) {
        if (auto v = touch->view())
            deliver(*v, phase, set, event);
    }

    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        m_touches.erase(touchId);
        if (phase == TouchPhase::Ended) {
            m_lastTapPoint = location;
            m_lastTapTime = now;
            m_lastTapCount = touch->m_tapCount;
            // A drag is no tap, and a tap that no view took revealed nothing: the next touch
            // there is a fresh one.
            auto& last = windowState().lastTap;
            const auto took = touch->view();
            if (took && took.get() != this && distance(location, touch->m_start) <= kMultiTapDistance)
                last = {touch->m_view, onScreen(location), now};
            else
                last = {};
        }
        // Recognizers that failed early still hold the touch; every one lets go of it here.
        for (auto& gr : touch->m_recognizers) {
            std::erase(gr->m_touches, touch);
            if (gr->numberOfTouches() == 0 && gr->state() != GestureState::Possible)
                gr->reset();
        }
        touch->m_recognizers.clear();
    }
}

void Window::resolveRecognizers(Touch& touch, const Event& event)
{
    for (auto& gr : touch.m_recognizers) {
        const GestureState s = gr->state();
        if (s != GestureState::Began && s != GestureState::Changed && s != GestureState::Ended)
            continue;
        // A recognizing gesture makes the other possible ones of this touch fail...
        for (auto& other : touch.m_recognizers) {
            if (other == gr || other->state() != GestureState::Possible)
                continue;
            auto d1 = gr->delegate();
            auto d2 = other->delegate();
            const bool together = (d1 && d1->gestureRecognizerShouldRecognizeSimultaneously(*gr, *other)) ||
                                  (d2 && d2->gestureRecognizerShouldRecognizeSimultaneously(*other, *gr));
            if (!together)
                other->m_state = GestureState::Failed;
        }
        // ...and takes the touch from the view.
        if (gr->cancelsTouchesInView() && touch.m_deliverToView) {
            touch.m_deliverToView = false;
            if (auto v = touch.view()) {
                const TouchSet set{std::static_pointer_cast<Touch>(event.allTouches().front())};
                v->touchesCancelled(set, event);
            }
        }
    }
}

} // namespace ui
