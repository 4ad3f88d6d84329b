/*
 * Runs the gesture state machines. The base class tracks a recognizer's touches, their centroid
 * and its actions, and moves state through setState, which asks the delegate and the touched view
 * before a gesture starts and then runs every action. Tap fails once the centroid strays more than
 * kSlop from where the first finger landed, and recognizes when the last finger lifts with enough
 * taps. Pan begins at kSlop, reports Changed on each move, and keeps timestamped samples for a
 * lift velocity; reset returns a recognizer to Possible without its touches.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Assert.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

namespace {
constexpr double kSlop = 10; // points a finger may wander before a tap fails or a pan begins
// A release's velocity looks this far back: a finger held still longer lifts without a fling.
constexpr double kVelocityWindow = 0.1;
// Moves all at one instant (a flood, or steps that take no time) keep no more than this.
constexpr size_t kMaxSamples = 64;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
} // namespace

GestureRecognizer::GestureRecognizer(Action action)
{
    if (action)
        addAction(std::move(action));
}

int GestureRecognizer::addAction(Action action)
{
    LM_ASSERT_MAIN();
    // Tokens start at 1 and only grow, so a removed token is never handed out again; removing an
    // unknown token does nothing.
    const int token = m_nextToken++;
    m_actions.emplace_back(token, std::move(action));
    return token;
}

void GestureRecognizer::removeAction(int token)
{
    LM_ASSERT_MAIN();
    std::erase_if(m_actions, [token](auto& a) { return a.first == token; });
}

void GestureRecognizer::setEnabled(bool enabled)
{
    LM_ASSERT_MAIN();
    // Setting the same value returns here, so disabling twice sends no second Cancelled.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!enabled) {
        // An active gesture tells its actions Cancelled before reset puts it back to Possible; a
        // Possible or finished one just resets.
        if (m_state == GestureState::Began || m_state == GestureState::Changed)
            setState(GestureState::Cancelled);
        reset();
    }
}

Point GestureRecognizer::locationInView(const View* view) const
{
    LM_ASSERT_MAIN();
    // With no touches left this is the last centroid seen, which is what a lift reports.
    Point p = m_lastLocation;
    if (!m_touches.empty()) {
        p = {};
        for (auto& t : m_touches) {
            const Point q = t->locationInView(nullptr);
            p = {p.x + q.x, p.y + q.y};
        }
        // The centroid of all touches: fingers at (0,0) and (10,20) give (5,10).
        p = {p.x / double(m_touches.size()), p.y / double(m_touches.size())};
    }
    return view ? view->convertPointFrom(p, nullptr) : p;
}

bool GestureRecognizer::shouldBegin()
{
    if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this))
        return false;
    if (auto v = m_touchedView.lock(); v && !v->gestureRecognizerShouldBegin(*this))
        return false;
    return true;
}

void GestureRecognizer::setState(GestureState state)
{
    // Ended straight from Possible is a discrete gesture starting and ending at once, so a tap
    // asks the same question a pan's Began does.
    const bool starting = state == GestureState::Began || (state == GestureState::Ended && m_state == GestureState::Possible);
    if (starting && !shouldBegin()) {
        // A refusal fails the gesture directly, so no action runs.
        m_state = GestureState::Failed;
        return;
    }
    m_state = state;
    if (state == GestureState::Possible || state == GestureState::Failed)
        return;
    // Holds the recognizer alive while actions run, since an action may remove it from the view
    // that holds it.
    auto keep = shared_from_this();
    // Iterates a copy, so an action that adds or removes actions does not disturb the loop; one
    // removed mid-loop still runs this time.
    for (auto& [token, action] : std::vector<std::pair<int, Action>>(m_actions))
        if (action)
            action(*this);
}

void GestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    LM_ASSERT_MAIN();
    // Only the first touch of a gesture picks the view that shouldBegin consults.
    if (m_touches.empty() && !touches.empty())
        m_touchedView = touches.front()->view();
    for (auto& t : touches)
        if (std::find(m_touches.begin(), m_touches.end(), t) == m_touches.end())
            m_touches.push_back(t);
    m_lastLocation = locationInView(nullptr);
}

void GestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
    LM_ASSERT_MAIN();
    m_lastLocation = locationInView(nullptr);
}

void GestureRecognizer::touchesEnded(const TouchSet& touches, const Event&)
{
    LM_ASSERT_MAIN();
    m_lastLocation = locationInView(nullptr);
    // Touches are matched by pointer identity.
    for (auto& t : touches)
        std::erase(m_touches, t);
}

void GestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event)
{
    LM_ASSERT_MAIN();
    // The qualified call skips a subclass's touchesEnded, so a cancelled touch never recognizes a
    // tap or ends a pan.
    GestureRecognizer::touchesEnded(touches, event);
    if (m_state == GestureState::Began || m_state == GestureState::Changed)
        setState(GestureState::Cancelled);
    else if (m_state == GestureState::Possible)
        m_state = GestureState::Failed;
}

void GestureRecognizer::reset()
{
    LM_ASSERT_MAIN();
    m_state = GestureState::Possible;
    m_touches.clear();
}

// Tap

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    // m_start is where the first finger landed; a later finger shifts the centroid, and the slop
    // tests measure against this point.
    const bool first = this->touches().empty();
    GestureRecognizer::touchesBegan(touches, event);
    if (first)
        m_start = locationInView(nullptr);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesMoved(touches, event);
    if (state() == GestureState::Possible && distance(locationInView(nullptr), m_start) > kSlop)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    // Tap counts are read from the lifting touches before the base class drops them.
    int taps = 0;
    for (auto& t : touches)
        taps = std::max(taps, t->tapCount());
    GestureRecognizer::touchesEnded(touches, event);
    // Only the last finger's lift decides, and only while still Possible.
    if (state() != GestureState::Possible || !this->touches().empty())
        return;
    if (distance(locationInView(nullptr), m_start) > kSlop)
        setState(GestureState::Failed);
    else if (taps >= m_taps)
        setState(GestureState::Ended);
}

void TapGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesCancelled(touches, event);
}

// Pan

Point PanGestureRecognizer::vectorInView(Point v, const View* view) const
{
    if (!view)
        return v;
    // A vector maps as the difference of two mapped points, so the view's offset cancels and only
    // its scale and rotation remain.
    const Point a = view->convertPointFrom({0, 0}, nullptr), b = view->convertPointFrom(v, nullptr);
    return b - a;
}

Point PanGestureRecognizer::translationInView(const View* view) const
{
    return vectorInView(locationInView(nullptr) - m_origin, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view)
{
    Point inWindow = translation;
    // Moves the origin so that translationInView reports exactly the given translation at the
    // current location.
    if (view)
        inWindow = view->convertPoint(translation, nullptr) - view->convertPoint({0, 0}, nullptr);
    m_origin = locationInView(nullptr) - inWindow;
}

Point PanGestureRecognizer::velocityInView(const View* view) const
{
    return vectorInView(m_velocity, view);
}

void PanGestureRecognizer::addSample(double time, Point point)
{
    m_samples.push_back({time, point});
    // Drops the front while the second sample is already window-old, leaving the newest sample at
    // or before the cutoff first: samples at 0, 0.05 and 0.2 keep 0.05 and 0.2.
    while (m_samples.size() > 1 && m_samples[1].time <= time - kVelocityWindow)
        m_samples.pop_front();
    // Caps the deque when many samples share one instant and none age out.
    if (m_samples.size() > kMaxSamples)
        m_samples.pop_front();
    m_velocity = recentVelocity();
}

Point PanGestureRecognizer::recentVelocity() const
{
    if (m_samples.size() < 2)
        return {};
    const Sample& last = m_samples.back();
    Sample from = m_samples.front();
    // The first sample is older than the window: where the finger was at the window's start,
    // between it and the next (a finger at rest stayed where it was).
    const double cutoff = last.time - kVelocityWindow;
    if (from.time < cutoff) {
        const Sample& next = m_samples[1];
        // With the front at t=0.05, x=0, the next at t=0.2, x=30 and the cutoff at 0.1, f is 1/3,
        // x becomes 10, and the velocity is (30 - 10) / 0.1 = 200 points per second.
        const double f = (cutoff - from.time) / (next.time - from.time);
        from = {cutoff, {from.point.x + (next.point.x - from.point.x) * f, from.point.y + (next.point.y - from.point.y) * f}};
    }
    const double dt = last.time - from.time;
    // Every sample at one instant gives no velocity instead of dividing by zero.
    if (dt <= 0)
        return {};
    return {(last.point.x - from.point.x) / dt, (last.point.y - from.point.y) / dt};
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    const bool first = this->touches().empty();
    GestureRecognizer::touchesBegan(touches, event);
    if (first) {
        m_start = m_origin = locationInView(nullptr);
        m_samples.clear();
        m_velocity = {};
        // The touch-down is the first sample, so the very first move already has a velocity.
        if (!touches.empty())
            addSample(touches.front()->timestamp(), m_start);
    }
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesMoved(touches, event);
    const Point p = locationInView(nullptr);
    if (!touches.empty())
        addSample(touches.front()->timestamp(), p);
    if (state() == GestureState::Possible) {
        // Pan begins at exactly kSlop while tap fails only beyond it, so a 10-point move both
        // begins a pan and keeps a tap possible; a refused Began turns to Failed and later moves
        // do nothing.
        if (distance(p, m_start) >= kSlop)
            setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    // The lift is the velocity's last sample: the time since the last move counts.
    if (!touches.empty())
        addSample(touches.front()->timestamp(), locationInView(nullptr));
    GestureRecognizer::touchesEnded(touches, event);
    // The gesture ends only when the last finger lifts.
    if (!this->touches().empty())
        return;
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesCancelled(touches, event);
}

void PanGestureRecognizer::reset()
{
    // Clears the velocity and samples; the origin and start stay until the next first touch sets
    // them.
    GestureRecognizer::reset();
    m_velocity = {};
    m_samples.clear();
}

} // namespace ui
