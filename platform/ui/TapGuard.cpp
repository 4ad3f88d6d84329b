#include "platform/ui/TapGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/core/Assert.h"
#include "platform/core/ProcessState.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
// Touches closer than this (one's end to the next one's start) are one burst.
constexpr core::Seconds kBurstGap = 0.5;
// A person needs about this long to see a layer that has stopped moving.
constexpr core::Seconds kSeenAfter = 0.3;
// A layer that never says it came to rest is taken as at rest this long after it came.
constexpr core::Seconds kLongestArrival = 1.0;
constexpr core::Seconds kMultiTapInterval = 0.35;
// A finger's width: within it a touch is a tap, beyond it a drag.
constexpr double kFingerWidth = 20;
// Enough for any burst a person makes and any stack of layers; past it the oldest go.
constexpr size_t kMaxSpots = 64;
constexpr size_t kMaxLayers = 32;
constexpr double kNever = -std::numeric_limits<double>::infinity();
constexpr double kForever = std::numeric_limits<double>::infinity();

double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Within a hundredth of a point: the same place to the eye (layout arithmetic leaves such crumbs).
bool samePlace(const Rect& a, const Rect& b)
{
    return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01 && std::abs(a.width() - b.width()) < 0.01 &&
           std::abs(a.height() - b.height()) < 0.01;
}

// Where a view is, as the rule compares it: its whole rectangle on the screen and the part that
// shows, so a move of anything holding it counts.
struct Place {
    Rect frame;
    Rect shown;

    static std::optional<Place> of(const View& view)
    {
        const auto shown = view.rectOnScreen();
        if (!shown)
            return std::nullopt;
        return Place{view.frameOnScreen(), *shown};
    }
    bool same(const Place& other) const { return samePlace(frame, other.frame) && samePlace(shown, other.shown); }
};

std::shared_ptr<View> padOf(const std::shared_ptr<View>& view)
{
    for (auto v = view; v; v = v->superview())
        if (v->isTouchPad())
            return v;
    return nullptr;
}

// A touch of the burst that reached a view: the spot it claims for that view.
struct Spot {
    Point at;
    std::weak_ptr<View> view; // empty: it reached no view (a tap on nothing)
    std::optional<Place> place;
    std::weak_ptr<View> pad;
    std::optional<Place> padPlace;

    bool covers(Point p) const
    {
        if (padPlace && padPlace->shown.contains(p))
            return true;
        return distance(p, at) <= kFingerWidth && (!place || place->shown.contains(p));
    }
    // Whether the view taking a touch on this spot now is the one that took it.
    bool stillTakenBy(const std::shared_ptr<View>& taker) const
    {
        if (!taker)
            return false;
        if (const auto p = pad.lock(); p && padPlace && taker->isDescendantOf(p.get())) {
            const auto now = Place::of(*p);
            return now && now->same(*padPlace);
        }
        if (view.lock() != taker || !place)
            return false;
        const auto now = Place::of(*taker);
        return now && now->same(*place);
    }
};

struct LayerSeen {
    std::weak_ptr<const View> view;
    const View* address;
    core::Seconds came;
    core::Seconds restAt;
    uint64_t touchesBefore; // how many touches had begun when it came
};

struct Tracked {
    const Window* window;
    int id;
    Point start; // on the screen
    core::Seconds at;
    double farthest = 0;
    bool held = false; // refused by the rule, may still become a drag
    bool taking = false;
    int tapCount = 1;
};

// The last touch a view took: the next tap's count.
struct LastTap {
    Point screenPoint;
    core::Seconds end = kNever;
    int count = 0;
};

} // namespace

struct TapGuard::State {
    bool open = false; // a burst is open: its first touch began, and no drag ended it
    core::Seconds burstBegan = kNever;
    // Touches begun so far, and the count at the burst's first: orders a layer's coming against
    // the burst's beginning when both fall on one clock reading.
    uint64_t touchCount = 0;
    uint64_t burstFirst = 0;
    core::Seconds lastActivity = kNever;
    std::vector<Tracked> touches;
    std::vector<Spot> spots;
    std::vector<LayerSeen> layers;
    LastTap last;

    void endBurst()
    {
        open = false;
        spots.clear();
        last = {};
    }
    // A clock read earlier than the last touch (set back) ends the burst rather than stretch it.
    bool burstOpenAt(core::Seconds now) const { return open && now >= lastActivity && now - lastActivity < kBurstGap; }
    Tracked* find(const Window& window, int id)
    {
        auto it = std::find_if(touches.begin(), touches.end(), [&](const Tracked& t) { return t.window == &window && t.id == id; });
        return it == touches.end() ? nullptr : &*it;
    }
    const LayerSeen* layer(const View* view) const
    {
        auto it = std::find_if(layers.begin(), layers.end(), [&](const LayerSeen& l) { return l.address == view && !l.view.expired(); });
        return it == layers.end() ? nullptr : &*it;
    }
    LayerSeen* layer(const View* view) { return const_cast<LayerSeen*>(std::as_const(*this).layer(view)); }
    // Layers that can refuse nothing any more: gone, or in place long enough for any burst.
    void forgetOldLayers(core::Seconds now)
    {
        std::erase_if(layers, [&](const LayerSeen& l) { return l.view.expired() || now - l.came > kLongestArrival + kSeenAfter; });
    }
};

TapGuard::TapGuard() : m_state(std::make_unique<State>()) {}
TapGuard::~TapGuard() = default;

TapGuard& TapGuard::shared()
{
    return core::ProcessLocal<TapGuard>::get();
}

void TapGuard::resetForTesting()
{
    m_state = std::make_unique<State>();
}

core::Seconds TapGuard::quietAt() const
{
    const auto& s = *m_state;
    return s.open ? s.lastActivity + kBurstGap : kNever;
}

core::Seconds TapGuard::lastTouchAt() const
{
    return m_state->lastActivity;
}

bool TapGuard::wouldReach(Point screenPoint, const std::shared_ptr<View>& view) const
{
    const core::Seconds now = core::now();
    return !m_state->burstOpenAt(now) || mayReach(screenPoint, view, now);
}

void TapGuard::layerCame(const View& layer, bool moving)
{
    LM_ASSERT_MAIN();
    auto& s = *m_state;
    const core::Seconds now = core::now();
    s.forgetOldLayers(now);
    auto weak = layer.weak_from_this();
    if (weak.expired())
        return; // not shared, so in no window a touch reaches
    const LayerSeen seen{std::static_pointer_cast<const View>(weak.lock()), &layer, now, moving ? kForever : now, s.touchCount};
    if (LayerSeen* known = s.layer(&layer)) {
        *known = seen;
        return;
    }
    if (s.layers.size() >= kMaxLayers)
        s.layers.erase(s.layers.begin());
    s.layers.push_back(seen);
}

void TapGuard::settled(const View& view)
{
    auto& s = *m_state;
    if (s.layers.empty())
        return;
    const core::Seconds now = core::now();
    // Only for layers still on their way: an animation around one at rest moves nothing in it.
    for (auto& l : s.layers)
        if (auto layer = l.view.lock(); layer && l.restAt == kForever && layer->isDescendantOf(&view))
            l.restAt = now;
}

std::optional<int> TapGuard::touchBegan(const Window& window, int touchId, Point screenPoint, bool canTake,
                                        const std::shared_ptr<View>& view, core::Seconds now)
{
    LM_ASSERT_MAIN();
    auto& s = *m_state;
    const bool fresh = !s.burstOpenAt(now);
    ++s.touchCount;
    if (fresh) {
        s.endBurst();
        s.open = true;
        s.burstBegan = now;
        s.burstFirst = s.touchCount;
    }
    const bool reaches = canTake && (fresh || mayReach(screenPoint, view, now));
    s.lastActivity = now;
    // One that never ended is forgotten.
    std::erase_if(s.touches, [&](const Tracked& t) { return t.window == &window && t.id == touchId; });
    s.touches.push_back({&window, touchId, screenPoint, now});
    Tracked& touch = s.touches.back();
    if (!reaches) {
        touch.held = canTake;
        return std::nullopt;
    }
    // The spot is this view's for the rest of the burst; the window's bare ground is no one's.
    if (view && view.get() != static_cast<const View*>(&window)) {
        if (s.spots.size() >= kMaxSpots)
            s.spots.erase(s.spots.begin());
        Spot spot{screenPoint, view, Place::of(*view), {}, {}};
        if (auto pad = padOf(view)) {
            spot.pad = pad;
            spot.padPlace = Place::of(*pad);
        }
        s.spots.push_back(std::move(spot));
    }
    const bool repeat = now - s.last.end <= kMultiTapInterval && distance(screenPoint, s.last.screenPoint) <= kFingerWidth;
    touch.tapCount = repeat ? s.last.count + 1 : 1;
    touch.taking = true;
    return touch.tapCount;
}

bool TapGuard::mayReach(Point screenPoint, const std::shared_ptr<View>& view, core::Seconds now) const
{
    const auto& s = *m_state;
    // a. A spot the burst touched belongs to what took it there.
    for (auto it = s.spots.rbegin(); it != s.spots.rend(); ++it)
        if (it->covers(screenPoint))
            return it->stillTakenBy(view);
    if (!view)
        return true;
    // b. A new spot: what takes it, unless its layer came during the burst (or was still coming,
    // unseen, when the burst began) and has not been at rest long enough to be seen.
    for (const View* v = view.get(); v; v = v->superview().get()) {
        const LayerSeen* it = s.layer(v);
        if (!it)
            continue;
        const core::Seconds restAt = std::min(it->restAt, it->came + kLongestArrival);
        const bool cameInBurst = it->touchesBefore >= s.burstFirst;
        const bool unseenAtStart = it->came < s.burstBegan && restAt + kSeenAfter > s.burstBegan;
        if ((cameInBurst || unseenAtStart) && now >= restAt && now - restAt < kSeenAfter)
            return false;
    }
    return true;
}

std::optional<Point> TapGuard::touchMoved(const Window& window, int touchId, Point screenPoint, core::Seconds now)
{
    LM_ASSERT_MAIN();
    auto& s = *m_state;
    Tracked* touch = s.find(window, touchId);
    if (!touch)
        return std::nullopt;
    s.lastActivity = now;
    touch->farthest = std::max(touch->farthest, distance(screenPoint, touch->start));
    if (touch->farthest <= kFingerWidth)
        return std::nullopt;
    // A drag ends the burst: the person follows what it moves, and the next touch is looked at afresh.
    s.endBurst();
    if (!touch->held)
        return std::nullopt;
    touch->held = false;
    touch->taking = true;
    return touch->start;
}

void TapGuard::touchEnded(const Window& window, int touchId, Point screenPoint, core::Seconds now)
{
    LM_ASSERT_MAIN();
    auto& s = *m_state;
    Tracked* touch = s.find(window, touchId);
    if (!touch)
        return;
    s.lastActivity = now;
    const bool drag = std::max(touch->farthest, distance(screenPoint, touch->start)) > kFingerWidth;
    if (drag)
        s.endBurst();
    else if (touch->taking)
        s.last = {screenPoint, now, touch->tapCount};
    std::erase_if(s.touches, [&](const Tracked& t) { return &t == touch; });
}

void TapGuard::windowGone(const Window& window)
{
    std::erase_if(m_state->touches, [&](const Tracked& t) { return t.window == &window; });
}

} // namespace ui
