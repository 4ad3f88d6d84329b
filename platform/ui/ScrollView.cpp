/*
 * Scrolls content by moving the view's bounds origin, driven by a pan recognizer, wheel deltas or
 * animated offset changes. A drag follows the finger, at half strength past an edge. On release,
 * endDrag picks a paging target or keeps the velocity, and startMotion runs step once a frame on a
 * timer until the content rests within its limits. stopScrolling bumps m_generation, and every
 * deferred callback checks the value it captured, so a new drag or offset drops older animations
 * and motions. Delegate calls may start or stop scrolling, so the generation is checked again
 * after them.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Assert.h"
#include "platform/core/Clock.h"
#include "platform/core/Guard.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
constexpr core::Seconds kFrame = 1.0 / 60;
constexpr core::Seconds kScrollAnimationDuration = 0.3;
// The speed lost per frame when coasting: 0.998 per millisecond.
const double kDecay = std::pow(0.998, 1000 * kFrame);
// Past an edge the content slows much faster and a spring pulls it back.
constexpr double kOvershootDecay = 0.6;
// Each frame closes this fraction of the distance to the target or edge.
constexpr double kSpring = 0.2;
// Points per second below which a release does not coast, and a coast stops.
constexpr double kMinVelocity = 50;
constexpr double kStopVelocity = 10;
// A release this fast turns the page even short of its middle.
constexpr double kPagingVelocity = 300;
// Points within which a position jumps straight onto its target or edge.
constexpr double kSnap = 0.5;

// Strict comparisons, so a value exactly at an edge counts as inside.
bool outside(double v, double lo, double hi) { return v < lo || v > hi; }
} // namespace

// Decides whether a drag that starts on the content may scroll: it remembers the view the
// gesture's first touch landed on and asks the scroll view about it.
class ScrollView::PanGate : public GestureRecognizerDelegate {
public:
    explicit PanGate(ScrollView& owner) : m_owner(owner) {}
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& g, const Touch& touch) override
    {
        // Only the gesture's first touch records the view and time; later touches leave them as
        // they are.
        if (g.numberOfTouches() == 0) {
            m_touched = touch.view();
            m_touchedAt = core::now();
        }
        return true;
    }
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override
    {
        auto view = m_touched.lock();
        // A drag that starts on the scroll view itself, or on a view that is gone, may always
        // scroll.
        if (!view || view.get() == &m_owner)
            return true;
        // When content touches may not be cancelled, a drag that starts on a subview never
        // scrolls.
        if (!m_owner.canCancelContentTouches())
            return false;
        // The phone holds a touch back from the content for a moment, so a drag that moves at
        // once scrolls even when it starts on a button; a button held first keeps its touch.
        return core::now() - m_touchedAt < kContentTouchDelay || m_owner.touchesShouldCancelInContentView(*view);
    }

private:
    static constexpr core::Seconds kContentTouchDelay = 0.15;
    ScrollView& m_owner; // owns this gate; the recognizer holds it weakly
    std::weak_ptr<View> m_touched;
    core::Seconds m_touchedAt = 0;
};

ScrollView::ScrollView(const Rect& frame) : View(frame)
{
    setClipsToBounds(true);
    // The handler finds the scroll view through the recognizer rather than by capturing this.
    m_pan = std::make_shared<PanGestureRecognizer>([](GestureRecognizer& g) {
        if (auto view = std::dynamic_pointer_cast<ScrollView>(g.view()))
            view->handlePan(static_cast<PanGestureRecognizer&>(g));
    });
    m_panGate = std::make_shared<PanGate>(*this);
    m_pan->setDelegate(m_panGate);
}

bool ScrollView::touchesShouldCancelInContentView(View& view)
{
    LM_ASSERT_MAIN();
    // Controls keep a touch once it is held; any other view gives it up to the scroll.
    return dynamic_cast<Control*>(&view) == nullptr;
}

ScrollView::~ScrollView()
{
    if (m_timer)
        m_timer->invalidate();
}

// The recognizer needs a shared handle of its view, which exists only once the view is built.
void ScrollView::attachPan()
{
    // Both moves call this, so the check keeps the recognizer from being added twice.
    if (m_pan->view().get() != this)
        addGestureRecognizer(m_pan);
}

void ScrollView::didMoveToSuperview()
{
    View::didMoveToSuperview();
    attachPan();
}

void ScrollView::didMoveToWindow()
{
    View::didMoveToWindow();
    attachPan();
}

void ScrollView::setBounds(const Rect& bounds)
{
    LM_ASSERT_MAIN();
    const Point old = this->bounds().origin;
    View::setBounds(bounds);
    // A change of size alone neither lays out nor tells the delegate.
    if (old == bounds.origin)
        return;
    setNeedsLayout();
    // Keeps the view alive while the delegate runs.
    auto keep = selfPtr();
    if (auto d = delegate())
        d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset)
{
    LM_ASSERT_MAIN();
    // Setting the offset directly cancels any deceleration or animation.
    stopScrolling();
    setBounds({offset, bounds().size});
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    LM_ASSERT_MAIN();
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    stopScrolling();
    if (offset == contentOffset())
        return;
    m_animating = true;
    // Any stopScrolling changes m_generation, so frames of this animation stop moving the bounds
    // after it.
    const uint64_t generation = m_generation;
    std::weak_ptr<View> weak = selfPtr();
    Animator::shared().animateValue(
        kScrollAnimationDuration, {}, contentOffset(), offset,
        core::guarded(weak, [this, generation](const AnimValue& v) {
            if (generation == m_generation)
                setBounds({std::get<Point>(v), bounds().size});
        }),
        core::guarded(weak, [this, generation](bool) {
            if (generation != m_generation)
                return;
            // The delegate hears of the end only when no other scroll has replaced this animation.
            m_animating = false;
            if (auto d = delegate())
                d->scrollViewDidEndScrollingAnimation(*this);
        }));
}

void ScrollView::setContentSize(Size size)
{
    LM_ASSERT_MAIN();
    const bool changed = !(size == contentSize());
    m_contentSize.set(size);
    if (changed)
        setNeedsLayout();
}

void ScrollView::setContentInset(const EdgeInsets& inset)
{
    LM_ASSERT_MAIN();
    // Nothing to do when both the shown inset and the resting inset already match.
    if (inset == m_contentInset && inset == m_restingInset)
        return;
    // m_restingInset takes the final value at once, while m_contentInset follows it frame by frame
    // inside an animation.
    m_restingInset = inset;
    const uint64_t change = ++m_insetChanges;
    // Outside an animation block the inset changes at once.
    if (!Animator::shared().current()) {
        m_contentInset = inset;
        setNeedsLayout();
        return;
    }
    // Carried through the animator as a rectangle: top, left, bottom, right.
    auto pack = [](const EdgeInsets& in) { return Rect{in.top, in.left, in.bottom, in.right}; };
    std::weak_ptr<View> weak = selfPtr();
    Animator::shared().animateValue(0, {}, pack(m_contentInset), pack(inset), core::guarded(weak, [this, change](const AnimValue& v) {
        // A later inset change raises m_insetChanges, so frames of an older inset animation are
        // dropped.
        if (change != m_insetChanges)
            return;
        const Rect& r = std::get<Rect>(v);
        m_contentInset = {r.x(), r.y(), r.width(), r.height()};
        setNeedsLayout();
    }));
}

Point ScrollView::minContentOffset() const
{
    LM_ASSERT_MAIN();
    return {-m_contentInset.left, -m_contentInset.top};
}

Point ScrollView::maxContentOffsetFor(const EdgeInsets& inset) const
{
    const Size content = contentSize();
    // Example: content 1000 tall, bounds 600, insets top 20 and bottom 50 give max y = max(-20,
    // 450) = 450. Content shorter than the bounds gives -top, so max equals min.
    return {std::max(-inset.left, content.width + inset.right - bounds().width()),
            std::max(-inset.top, content.height + inset.bottom - bounds().height())};
}

Point ScrollView::maxContentOffset() const
{
    LM_ASSERT_MAIN();
    return maxContentOffsetFor(m_contentInset);
}

Point ScrollView::maxContentOffsetAtRest() const
{
    LM_ASSERT_MAIN();
    return maxContentOffsetFor(m_restingInset);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    LM_ASSERT_MAIN();
    // On one axis the offset first moves so the rect's far end shows, then so its near end shows;
    // a rect longer than the view ends with its near end in view.
    auto axis = [](double offset, double length, double insetBefore, double insetAfter, double lo, double hi) {
        if (hi > offset + length - insetAfter)
            offset = hi - length + insetAfter;
        if (lo < offset + insetBefore)
            offset = lo - insetBefore;
        return offset;
    };
    const Point min = minContentOffset(), max = maxContentOffset();
    const Point o = contentOffset();
    const EdgeInsets& in = m_contentInset;
    const Point target{std::clamp(axis(o.x, bounds().width(), in.left, in.right, rect.minX(), rect.maxX()), min.x, max.x),
                       std::clamp(axis(o.y, bounds().height(), in.top, in.bottom, rect.minY(), rect.maxY()), min.y, max.y)};
    if (!(target == o))
        setContentOffset(target, animated);
}

void ScrollView::setScrollEnabled(bool enabled)
{
    LM_ASSERT_MAIN();
    m_scrollEnabled = enabled;
    m_pan->setEnabled(enabled);
}

bool ScrollView::scrollsVertically() const
{
    // Always-bounce lets a drag move the content even when it fits.
    return m_alwaysBounceVertical || contentSize().height + m_contentInset.top + m_contentInset.bottom > bounds().height();
}

bool ScrollView::scrollsHorizontally() const
{
    return m_alwaysBounceHorizontal || contentSize().width + m_contentInset.left + m_contentInset.right > bounds().width();
}

double ScrollView::rubberBand(double value, double min, double max) const
{
    // Example: min 0 and a drag to -40 give -20 with bounces, or 0 without.
    if (value < min)
        return m_bounces ? min - (min - value) / 2 : min;
    if (value > max)
        return m_bounces ? max + (value - max) / 2 : max;
    return value;
}

void ScrollView::stopScrolling()
{
    // Raising the generation silences every callback that captured the old value.
    ++m_generation;
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    m_decelerating = false;
    m_animating = false;
    m_velocity = {};
    m_target.reset();
}

void ScrollView::handlePan(PanGestureRecognizer& pan)
{
    auto keep = selfPtr();
    switch (pan.state()) {
    case GestureState::Began:
        stopScrolling();
        m_dragging = true;
        m_dragStart = contentOffset();
        // Held for the length of the drag and released in endDrag.
        m_trackingMode.emplace(core::Mode::Tracking);
        if (auto d = delegate())
            d->scrollViewWillBeginDragging(*this);
        // Falls through so the first event of the drag already moves the content.
        [[fallthrough]];
    case GestureState::Changed: {
        if (!m_dragging)
            return;
        const Point t = pan.translationInView(this);
        const Point min = minContentOffset(), max = maxContentOffset();
        Point o = contentOffset();
        if (scrollsHorizontally())
            o.x = rubberBand(m_dragStart.x - t.x, min.x, max.x);
        if (scrollsVertically())
            o.y = rubberBand(m_dragStart.y - t.y, min.y, max.y);
        setBounds({o, bounds().size});
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled:
        if (m_dragging) {
            const Point v = pan.velocityInView(this);
            // Negated because the content offset moves opposite to the finger.
            endDrag({-v.x, -v.y});
        }
        break;
    default:
        break;
    }
}

bool ScrollView::scrollByWheel(Point delta)
{
    LM_ASSERT_MAIN();
    if (!m_scrollEnabled || m_dragging)
        return false;
    const Point min = minContentOffset(), max = maxContentOffset(), from = contentOffset();
    Point to = from;
    if (scrollsHorizontally())
        to.x = std::clamp(from.x + delta.x, min.x, std::max(min.x, max.x));
    if (scrollsVertically())
        to.y = std::clamp(from.y + delta.y, min.y, std::max(min.y, max.y));
    if (to == from)
        return false;
    auto keep = selfPtr();
    stopScrolling();
    // Reported to the delegate as a drag released at zero velocity, so it sees a beginning and an
    // end.
    m_dragging = true;
    if (auto d = delegate())
        d->scrollViewWillBeginDragging(*this);
    setBounds({to, bounds().size});
    endDrag({});
    return true;
}

void ScrollView::endDrag(Point velocity)
{
    m_dragging = false;
    m_trackingMode.reset();
    const Point o = contentOffset(), min = minContentOffset(), max = maxContentOffset();
    if (!scrollsHorizontally())
        velocity.x = 0;
    if (!scrollsVertically())
        velocity.y = 0;

    std::optional<Point> target;
    if (m_pagingEnabled) {
        auto page = [](double offset, double size, double v, double lo, double hi) {
            if (size <= 0)
                return offset;
            double index = std::round(offset / size);
            // Example: page 320 wide, offset 500: no speed rounds 1.56 to page 2 (640). A speed of
            // 400 also gives floor + 1 = 2, while -400 gives ceil - 1 = 1 (320).
            if (v > kPagingVelocity)
                index = std::floor(offset / size) + 1;
            else if (v < -kPagingVelocity)
                index = std::ceil(offset / size) - 1;
            return std::clamp(index * size, lo, hi);
        };
        target = Point{page(o.x, bounds().width(), velocity.x, min.x, max.x), page(o.y, bounds().height(), velocity.y, min.y, max.y)};
        velocity = {};
    } else if (std::hypot(velocity.x, velocity.y) < kMinVelocity) {
        velocity = {};
    }
    const bool past = outside(o.x, min.x, max.x) || outside(o.y, min.y, max.y);
    // Motion follows when the content must spring back, when a page target differs from here, or
    // when speed remains.
    const bool willDecelerate = past || (target && !(*target == o)) || !(velocity == Point{});

    const uint64_t generation = m_generation;
    auto keep = selfPtr();
    if (auto d = delegate())
        d->scrollViewDidEndDragging(*this, willDecelerate);
    // If the delegate started or stopped a scroll, the generation changed and this motion is
    // dropped.
    if (!willDecelerate || generation != m_generation)
        return;
    m_decelerating = true;
    if (auto d = delegate())
        d->scrollViewWillBeginDecelerating(*this);
    if (generation != m_generation)
        return;
    startMotion(velocity, target);
}

void ScrollView::startMotion(Point velocity, std::optional<Point> target)
{
    m_velocity = velocity;
    m_target = target;
    std::weak_ptr<View> weak = selfPtr();
    // Scheduled in the common mode so it keeps running while another touch is tracked.
    m_timer = core::Timer::schedule(kFrame, true, core::guarded(weak, [this](core::Timer&) { step(); }), core::Mode::Common);
}

void ScrollView::step()
{
    const Point min = minContentOffset(), max = maxContentOffset();
    Point o = contentOffset();
    bool done = true;
    auto axis = [&](double& pos, double& vel, std::optional<double> target, double lo, double hi) {
        if (target) {
            // A paging target ignores velocity: each frame closes 20% of the gap, so 100 points
            // away becomes 80, then 64, until it is within 0.5.
            pos += (*target - pos) * kSpring;
            if (std::abs(*target - pos) < kSnap)
                pos = *target;
            done = done && pos == *target;
            return;
        }
        if (outside(pos, lo, hi)) {
            const double edge = std::clamp(pos, lo, hi);
            if (!m_bounces) {
                pos = edge;
                vel = 0;
                return;
            }
            // Past an edge the speed still carries but keeps only 60% each frame, while the spring
            // pulls 20% of the way back.
            pos += vel * kFrame;
            vel *= kOvershootDecay;
            pos += (edge - pos) * kSpring;
            if (std::abs(vel) < kStopVelocity)
                vel = 0;
            if (vel == 0 && std::abs(edge - pos) < kSnap)
                pos = edge;
        } else if (vel != 0) {
            pos += vel * kFrame;
            vel *= kDecay;
            if (std::abs(vel) < kStopVelocity)
                vel = 0;
            // Without bounces, coasting stops at the edge.
            if (!m_bounces && outside(pos, lo, hi)) {
                pos = std::clamp(pos, lo, hi);
                vel = 0;
            }
        }
        // An axis is done only when it is still and within its limits.
        done = done && vel == 0 && !outside(pos, lo, hi);
    };
    axis(o.x, m_velocity.x, m_target ? std::optional(m_target->x) : std::nullopt, min.x, max.x);
    axis(o.y, m_velocity.y, m_target ? std::optional(m_target->y) : std::nullopt, min.y, max.y);

    // setBounds calls scrollViewDidScroll, which may stop or restart scrolling; motion finishes
    // only if it did not.
    const uint64_t generation = m_generation;
    auto keep = selfPtr();
    setBounds({o, bounds().size});
    if (done && generation == m_generation)
        finishMotion();
}

void ScrollView::finishMotion()
{
    // Stops first, so the timer is gone and the view is at rest when the delegate hears.
    stopScrolling();
    if (auto d = delegate())
        d->scrollViewDidEndDecelerating(*this);
}

} // namespace ui
