/*
 * Routes injected touches and coalesces layout and display passes for each on-screen view tree.
 * Live windows sit in one list, while the key window and the ignore count are process-local state.
 * A Began phase hit-tests through takerAt and lets TapGuard grant a tap count or hold the touch
 * back. beginTouch then collects the recognizers from the hit view up to the modal view. dispatch
 * hands each phase to the touch's live recognizers, lets resolveRecognizers fail rivals or cancel
 * the view's delivery, then gives it to the view. Ended and Cancelled phases release every
 * recognizer the touch held.
 */
#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/DisplayGeneration.h"
#include "platform/ui/TapGuard.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TouchGrab.h"
#include "platform/ui/ViewController.h"

namespace ui {

namespace {
// The key window is held weakly, so a destroyed window stops being key without unregistering;
// ignoring is a nesting count from begin/endIgnoringInteractionEvents.
struct WindowState {
    std::weak_ptr<Window> key;
    int ignoring = 0;
};
WindowState& windowState()
{
    return core::ProcessLocal<WindowState>::get();
}

// Every live window; not process state, as windows outlive a reset only while someone holds them.
std::vector<Window*>& allWindows()
{
    // Allocated once and never freed, so window destructors that run late in process exit still
    // find the list.
    static auto* list = new std::vector<Window*>;
    return *list;
}

// Recognizers and views take a touch through the same four calls.
template <class Receiver>
void deliver(Receiver& receiver, TouchPhase phase, const TouchSet& touches, const Event& event)
{
    // Stationary has no call of its own and reaches receivers as touchesMoved.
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
} // namespace

Point Touch::locationInView(const View* view) const
{
    // A null view answers in window coordinates, which is how m_location is stored.
    return view ? view->convertPointFrom(m_location, nullptr) : m_location;
}

Point Touch::previousLocationInView(const View* view) const
{
    return view ? view->convertPointFrom(m_previous, nullptr) : m_previous;
}

Window::Window(const Rect& frame) : View(frame)
{
    // The window is its own window, so views below it find it through the same m_window link.
    m_window = this;
    allWindows().push_back(this);
    // Bumping the display generation makes the display's framesPending true, so the next turn
    // redraws with the window added.
    DisplayGeneration::changed();
}

Window::~Window()
{
    DisplayGeneration::changed();
    // TapGuard drops what it tracks for this window before the window leaves the list.
    TapGuard::shared().windowGone(*this);
    std::erase(allWindows(), this);
    m_window = nullptr;
}

std::vector<std::shared_ptr<Window>> Window::windows()
{
    std::vector<std::shared_ptr<Window>> out;
    // Windows whose selfPtr yields nothing are left out of the answer.
    for (Window* w : allWindows())
        if (auto self = std::static_pointer_cast<Window>(w->selfPtr()))
            out.push_back(self);
    // A stable sort keeps the list's creation order within a level: windows made at levels 0,
    // 2000, 0 come out as first, third, second.
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a->m_level < b->m_level; });
    return out;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    LM_ASSERT_MAIN();
    if (controller == m_rootViewController)
        return;
    // Holds the window alive while appearance callbacks run outside code.
    auto keep = selfPtr();
    if (auto old = std::exchange(m_rootViewController, controller)) {
        old->beginAppearanceTransition(false, false);
        // The old view is removed only if it is still a direct subview of this window; if it has
        // been moved elsewhere, it stays there.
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
    // A window brought up over the others (a popover's) is a layer that comes.
    if (isHidden() || !m_shown)
        TapGuard::shared().layerCame(*this, false);
    m_shown = true;
    setHidden(false);
    // Taken before key changes, so the notification is posted only when the window was not key
    // already.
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
void Window::endIgnoringInteractionEvents()
{
    auto& ignoring = windowState().ignoring;
    if (ignoring > 0)
        --ignoring;
}
bool Window::isIgnoringInteractionEvents() { return windowState().ignoring > 0; }


void Window::scheduleDisplayPass()
{
    LM_ASSERT_MAIN();
    // Many requests in one turn make a single pass; the guard skips it if the window is gone by
    // then.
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

Point Window::toScreen(Point location) const
{
    const Rect f = frame();
    return {location.x + f.x(), location.y + f.y()};
}

Point Window::fromScreen(Point point) const
{
    const Rect f = frame();
    return {point.x - f.x(), point.y - f.y()};
}

std::optional<Window::Taker> Window::takerAt(Point location)
{
    LM_ASSERT_MAIN();
    if (isIgnoringInteractionEvents() || Animator::shared().blocksAllTouches())
        return std::nullopt;
    // The grabbing view, if any, is the modal view that confines the touch.
    Taker taker{hitTest(location), TouchGrab::grabbingView(*this)};
    // A modal view takes every touch of its window: one beginning outside it goes nowhere.
    if (taker.modal && (!taker.view || !taker.view->isDescendantOf(taker.modal.get())))
        return std::nullopt;
    return taker;
}

bool Window::tap(Point location)
{
    LM_ASSERT_MAIN();
    auto keep = selfPtr();
    sendTouch(TouchPhase::Began, location);
    // tap always uses touch id 0; a record exists between the two phases only if Began found a
    // taker and TapGuard gave a tap count.
    const bool taken = m_touches.count(0) > 0;
    sendTouch(TouchPhase::Ended, location);
    return taken;
}

void Window::drag(Point from, Point to, int steps, int touchId)
{
    LM_ASSERT_MAIN();
    // Steps below one become one; with steps 5 from (0,0) to (10,0) the moves land at x 2, 4, 6,
    // 8, 10.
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
    auto& guard = TapGuard::shared();
    const core::Seconds now = core::now();
    if (phase == TouchPhase::Began) {
        // A second Began for an id still down is ignored.
        if (m_touches.count(touchId))
            return;
        // Layout runs first so hit testing sees current frames.
        updateIfNeeded();
        const auto taker = takerAt(location);
        const auto tapCount = guard.touchBegan(*this, touchId, toScreen(location), taker.has_value(), taker ? taker->view : nullptr, now);
        // No tap count means TapGuard holds the touch back, so no Touch is made and later phases
        // take the branch below.
        if (taker && tapCount)
            dispatch(beginTouch(touchId, location, *taker, *tapCount, now), TouchPhase::Began, now);
        return;
    }
    auto it = m_touches.find(touchId);
    if (it == m_touches.end()) {
        // A tap held back by the rule that turns out to be a drag begins where it went down.
        const auto start = phase == TouchPhase::Moved ? guard.touchMoved(*this, touchId, toScreen(location), now) : std::nullopt;
        // The held-back touch starts at the screen point TapGuard recorded, converted back to
        // window coordinates, with tap count 1.
        const auto taker = start ? takerAt(fromScreen(*start)) : std::nullopt;
        if (!taker) {
            if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
                guard.touchEnded(*this, touchId, toScreen(location), now);
            return;
        }
        dispatch(beginTouch(touchId, fromScreen(*start), *taker, 1, now), TouchPhase::Began, now);
        it = m_touches.find(touchId);
        // Handlers called during dispatch may have ended the touch already.
        if (it == m_touches.end())
            return;
    } else if (phase == TouchPhase::Moved) {
        guard.touchMoved(*this, touchId, toScreen(location), now);
    }
    auto touch = it->second;
    // The old location becomes the previous one before the new point is stored.
    touch->m_previous = touch->m_location;
    touch->m_location = location;
    touch->m_timestamp = now;
    dispatch(touch, phase, now);
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        // The id is freed before recognizers let go, so a new touch with that id may begin from
        // their callbacks.
        m_touches.erase(touchId);
        guard.touchEnded(*this, touchId, toScreen(location), now);
        // Recognizers that failed early still hold the touch; every one lets go of it here.
        for (auto& gr : touch->m_recognizers) {
            std::erase(gr->m_touches, touch);
            // A recognizer is reset only once none of its touches remain and it has left Possible.
            if (gr->numberOfTouches() == 0 && gr->state() != GestureState::Possible)
                gr->reset();
        }
        touch->m_recognizers.clear();
    }
}

void Window::dispatch(const std::shared_ptr<Touch>& touch, TouchPhase phase, core::Seconds now)
{
    auto keep = selfPtr();
    touch->m_phase = phase;
    Event event;
    event.m_touches = {touch};
    event.m_timestamp = now;
    const TouchSet set{touch};

    // Iterates a copy, because recognizer callbacks may change the touch's list.
    for (auto& gr : std::vector<std::shared_ptr<GestureRecognizer>>(touch->m_recognizers)) {
        const GestureState s = gr->state();
        // Failed and Cancelled recognizers get nothing; an Ended one still gets a Began phase.
        if (s == GestureState::Failed || s == GestureState::Cancelled || (s == GestureState::Ended && phase != TouchPhase::Began))
            continue;
        deliver(*gr, phase, set, event);
    }
    resolveRecognizers(*touch, event);

    if (touch->m_deliverToView) {
        if (auto v = touch->view())
            deliver(*v, phase, set, event);
    }
}

std::shared_ptr<Touch> Window::beginTouch(int touchId, Point location, const Taker& taker, int tapCount, core::Seconds now)
{
    auto touch = std::make_shared<Touch>();
    touch->m_id = touchId;
    touch->m_location = touch->m_previous = touch->m_start = location;
    touch->m_view = taker.view;
    touch->m_window = std::static_pointer_cast<Window>(selfPtr());
    touch->m_timestamp = now;
    touch->m_tapCount = tapCount;
    // The walk stops at the modal view's superview, so recognizers outside the modal view never
    // get the touch.
    View* const outside = taker.modal ? taker.modal->m_superview : nullptr;
    for (View* v = taker.view.get(); v && v != outside; v = v->m_superview) {
        for (auto& gr : v->gestureRecognizers()) {
            if (!gr->isEnabled() || gr->state() == GestureState::Failed)
                continue;
            if (auto d = gr->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*gr, *touch))
                continue;
            touch->m_recognizers.push_back(gr);
        }
    }
    m_touches[touchId] = touch;
    return touch;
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
            // Either delegate may let the two recognize together; without a delegate the other one
            // fails.
            const bool together = (d1 && d1->gestureRecognizerShouldRecognizeSimultaneously(*gr, *other)) ||
                                  (d2 && d2->gestureRecognizerShouldRecognizeSimultaneously(*other, *gr));
            if (!together)
                other->m_state = GestureState::Failed;
        }
        // ...and takes the touch from the view.
        if (gr->cancelsTouchesInView() && touch.m_deliverToView) {
            touch.m_deliverToView = false;
            if (auto v = touch.view()) {
                // The event carries only this touch, so its first touch is the one being
                // cancelled.
                const TouchSet set{std::static_pointer_cast<Touch>(event.allTouches().front())};
                v->touchesCancelled(set, event);
            }
        }
    }
}

} // namespace ui
