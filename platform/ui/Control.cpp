/*
 * Keeps a list of token-tagged actions, each with an event mask, and turns the view's touch
 * callbacks into control events sent to the matching actions. A touch sequence is touchesBegan,
 * any number of touchesMoved, then touchesEnded or touchesCancelled. Each step updates the shared
 * tracking, touch-inside and highlighted flags and fires its events. The tracking hooks are called
 * only while m_tracking stays true. The three state setters do nothing when the value is
 * unchanged; otherwise they call stateDidChange and then ask for a redraw.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Touch.h"

namespace ui {

Control::Control(const Rect& frame) : View(frame) {}

int Control::addAction(uint32_t events, Action action)
{
    LM_ASSERT_MAIN();
    // The token advances even when an empty action is not stored, so that token matches no entry.
    const int token = m_nextToken++;
    if (action)
        m_actions.push_back({token, events, std::move(action)});
    return token;
}

void Control::removeAction(int token)
{
    LM_ASSERT_MAIN();
    std::erase_if(m_actions, [token](const Entry& e) { return e.token == token; });
}

void Control::removeActions(uint32_t events)
{
    LM_ASSERT_MAIN();
    // Removes every entry sharing any bit with events, so removeActions(TouchDown) also drops an
    // action added for TouchDown | TouchUpInside.
    std::erase_if(m_actions, [events](const Entry& e) { return (e.events & events) != 0; });
}

size_t Control::actionCount(uint32_t events) const
{
    LM_ASSERT_MAIN();
    size_t n = 0;
    // Counts entries that overlap the mask, not only exact matches.
    for (auto& e : m_actions)
        n += (e.events & events) != 0;
    return n;
}

void Control::sendActionsForControlEvents(uint32_t events)
{
    LM_ASSERT_MAIN();
    // The loop walks a copy, so an action removed by an earlier one in the same send still runs
    // this time, and an added one waits for the next send.
    auto keep = selfPtr();
    // A copy: an action may add or remove actions.
    for (auto& e : std::vector<Entry>(m_actions))
        if ((e.events & events) != 0)
            e.action(*this);
}

void Control::setEnabled(bool enabled)
{
    LM_ASSERT_MAIN();
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Highlight is cleared directly rather than through setHighlighted, so one stateDidChange
    // covers both changes.
    if (!enabled)
        m_highlighted = false;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setSelected(bool selected)
{
    LM_ASSERT_MAIN();
    if (selected == m_selected)
        return;
    m_selected = selected;
    stateDidChange();
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted)
{
    LM_ASSERT_MAIN();
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
    setNeedsDisplay();
}

unsigned Control::state() const
{
    LM_ASSERT_MAIN();
    // Normal is 0, so a disabled, selected control answers Disabled | Selected, which is 6.
    unsigned s = ControlState::Normal;
    if (m_highlighted)
        s |= ControlState::Highlighted;
    if (!m_enabled)
        s |= ControlState::Disabled;
    if (m_selected)
        s |= ControlState::Selected;
    return s;
}

std::shared_ptr<View> Control::hitTest(Point point, const Event* event)
{
    LM_ASSERT_MAIN();
    // Neither a disabled control nor any of its subviews takes the touch.
    if (!m_enabled)
        return nullptr;
    return View::hitTest(point, event);
}

bool Control::pointInside(Point point, const Event*) const
{
    LM_ASSERT_MAIN();
    const Rect b = bounds();
    // Grows bounds by half the shortfall on each side: a 20x30 control with a 44x44 minimum is
    // inset by -12 and -7 and answers to 44x44; an axis already that large is not grown, because
    // of the max with 0.
    return b.insetBy(-std::max(0.0, (m_minimumHitSize.width - b.width()) / 2), -std::max(0.0, (m_minimumHitSize.height - b.height()) / 2))
        .contains(point);
}

void Control::touchesBegan(const TouchSet& touches, const Event& event)
{
    LM_ASSERT_MAIN();
    // Only the first touch of the set is followed.
    if (touches.empty() || !m_enabled)
        return;
    auto keep = selfPtr();
    const Touch& touch = *touches.front();
    // Set before the TouchDown actions run, so isTracking is true inside them; beginTracking's
    // answer then replaces it.
    m_tracking = true;
    m_touchInside = true;
    setHighlighted(true);
    sendActionsForControlEvents(touch.tapCount() > 1 ? (ControlEvent::TouchDown | ControlEvent::TouchDownRepeat)
                                                     : ControlEvent::TouchDown);
    m_tracking = beginTracking(touch, event);
}

void Control::touchesMoved(const TouchSet& touches, const Event& event)
{
    LM_ASSERT_MAIN();
    if (touches.empty())
        return;
    auto keep = selfPtr();
    const Touch& touch = *touches.front();
    const bool inside = pointInside(touch.locationInView(this), &event);
    const bool wasInside = m_touchInside;
    m_touchInside = inside;
    setHighlighted(inside);
    // Once continueTracking returns false it is not called again in this sequence, but the drag
    // events still fire.
    if (m_tracking)
        m_tracking = continueTracking(touch, event);
    uint32_t events = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    // Enter or Exit is added only on the move that crosses the edge, and it goes in the same send
    // as the Inside or Outside drag event.
    if (inside != wasInside)
        events |= inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event& event)
{
    LM_ASSERT_MAIN();
    if (touches.empty())
        return;
    auto keep = selfPtr();
    const Touch& touch = *touches.front();
    const bool inside = pointInside(touch.locationInView(this), &event);
    m_touchInside = inside;
    if (m_tracking)
        endTracking(&touch, &event);
    // Tracking and highlight are cleared before the TouchUp actions run; m_touchInside keeps the
    // final answer during the send and is reset after it.
    m_tracking = false;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
    m_touchInside = false;
}

void Control::touchesCancelled(const TouchSet&, const Event& event)
{
    LM_ASSERT_MAIN();
    auto keep = selfPtr();
    if (m_tracking)
        cancelTracking(&event);
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

bool Control::gestureRecognizerShouldBegin(GestureRecognizer& recognizer)
{
    LM_ASSERT_MAIN();
    // Other recognizer kinds, and a tap recognizer attached to this control itself, may still
    // begin.
    if (dynamic_cast<TapGestureRecognizer*>(&recognizer) && recognizer.view().get() != this)
        return false;
    return true;
}

} // namespace ui
