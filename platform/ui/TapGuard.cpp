#include "platform/ui/TapGuard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "platform/core/Assert.h"
#include "platform/core/ProcessState.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TouchGrab.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
// A person needs about a quarter of a second to see a new view and a transition takes 0.35 s:
// a touch sooner than this after the last one is the same burst, and a view this new is unseen.
constexpr core::Seconds kBurstGap = 0.5;
constexpr core::Seconds kSeenAfter = 0.5;
constexpr core::Seconds kMultiTapInterval = 0.35;
// A finger's width: within it a touch is a tap, beyond it a drag.
constexpr double kFingerWidth = 20;
// Past this many the rectangles left are merged into one, so a busy animation stays cheap.
constexpr size_t kMaxUncovered = 32;

const Rect kWholeScreen{-1e9, -1e9, 2e9, 2e9};

struct Uncovered {
    Rect screen;
    uint64_t seq;
    core::Seconds at;
};

struct Tracked {
    const Window* window;
    int id;
    uint64_t seq;     // when it began
    Point screenStart;
    double farthest = 0;
    bool held = false; // refused by the rule, may still become a drag
    bool taking = false;
    int tapCount = 1;
};

// The last tap a view took, for the next tap's count and the "same view" allowance.
struct LastTap {
    std::weak_ptr<View> view;
    Point screenPoint;
    core::Seconds end = -1;
    int count = 0;
    uint64_t seq = 0;
};

struct State {
    uint64_t seq = 0;      // each touch and each noted change takes the next
    uint64_t burst = 0;    // the seq its first touch took; 0: no burst
    core::Seconds lastActivity = -std::numeric_limits<double>::infinity();
    bool watching = false;
    std::vector<Tracked> touches;
    std::vector<Uncovered> uncovered;
    LastTap last;
};

State& state()
{
    return core::ProcessLocal<State>::get();
}

double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

Point onScreen(const Window& window, Point location)
{
    const Rect f = window.frame();
    return {location.x + f.x(), location.y + f.y()};
}

Tracked* find(const Window& window, int id)
{
    auto& touches = state().touches;
    auto it = std::find_if(touches.begin(), touches.end(), [&](const Tracked& t) { return t.window == &window && t.id == id; });
    return it == touches.end() ? nullptr : &*it;
}

// Still worth noting changes: a touch is down, or the last one was under a burst's gap ago, and
// no drag has ended the burst (the next touch begins afresh, forgetting what was noted).
bool stillOpen(core::Seconds now)
{
    auto& s = state();
    if (s.watching && s.touches.empty() && now - s.lastActivity >= kBurstGap)
        s.watching = false;
    return s.watching && s.burst != 0;
}

// When each view changed this burst; a view not listed has stayed as it was when it began.
struct Stamp {
    uint64_t seq;
    core::Seconds at;
};
std::unordered_map<const View*, Stamp>& stamps()
{
    return core::ProcessLocal<std::unordered_map<const View*, Stamp>>::get();
}

// Whether anything at screenPoint under hit changed after seq and under half a second ago.
bool changedSince(const std::shared_ptr<View>& hit, Point screenPoint, uint64_t seq, core::Seconds now)
{
    const auto counts = [&](uint64_t at, core::Seconds when) { return at > seq && now - when < kSeenAfter; };
    const auto& placed = stamps();
    for (auto v = hit; v; v = v->superview()) {
        if (auto it = placed.find(v.get()); it != placed.end() && counts(it->second.seq, it->second.at))
            return true;
    }
    const auto& list = state().uncovered;
    return std::any_of(list.begin(), list.end(), [&](const Uncovered& u) { return counts(u.seq, u.at) && u.screen.contains(screenPoint); });
}

bool movedSince(const View& view, uint64_t seq)
{
    auto it = stamps().find(&view);
    return it != stamps().end() && it->second.seq > seq;
}

// The view's rectangle on the screen, or nothing while it shows nowhere.
std::optional<Rect> onScreenRect(const View& view)
{
    // A window going away has no shared owner left to look itself up by.
    if (const auto* self = dynamic_cast<const Window*>(&view))
        return self->isHidden() ? std::nullopt : std::optional<Rect>(self->frame());
    auto window = view.window();
    if (!window || !view.showsInWindow())
        return std::nullopt;
    const Rect r = view.convertRect(view.bounds(), nullptr);
    const Rect f = window->frame();
    return Rect{r.x() + f.x(), r.y() + f.y(), r.width(), r.height()};
}

} // namespace

std::optional<TapGuard::Taker> TapGuard::touchBegan(Window& window, int touchId, Point location, core::Seconds now)
{
    LM_ASSERT_MAIN();
    auto& s = state();
    const Point screenPoint = onScreen(window, location);
    const bool fresh = s.burst == 0 || now - s.lastActivity >= kBurstGap;
    const uint64_t seq = ++s.seq;
    if (fresh) {
        s.burst = seq;
        s.uncovered.clear();
        stamps().clear();
    }
    s.watching = true;
    s.lastActivity = now;
    // One that never ended is forgotten.
    std::erase_if(s.touches, [&](const Tracked& t) { return t.window == &window && t.id == touchId; });
    s.touches.push_back({&window, touchId, seq, screenPoint});
    Tracked& touch = s.touches.back();

    if (Window::isIgnoringInteractionEvents() || Animator::shared().blocksAllTouches())
        return std::nullopt;
    Taker taker;
    taker.view = window.hitTest(location);
    // A modal view takes every touch of its window: one beginning outside it goes nowhere.
    taker.modal = TouchGrab::grabbingView(window);
    if (taker.modal && (!taker.view || !taker.view->isDescendantOf(taker.modal.get())))
        return std::nullopt;
    if (!fresh) {
        const auto lastView = s.last.view.lock();
        const bool seenAtBurst = !changedSince(taker.view, screenPoint, s.burst, now);
        // What the last tap went to, still where it was then (the keyboard, a button tapped twice).
        const bool sameAsLast = taker.view && taker.view == lastView && s.last.seq >= s.burst &&
                                !movedSince(*taker.view, s.last.seq);
        if (!seenAtBurst && !sameAsLast) {
            touch.held = true;
            return std::nullopt;
        }
    }
    const bool repeat = s.last.end >= 0 && now - s.last.end <= kMultiTapInterval && distance(screenPoint, s.last.screenPoint) <= kFingerWidth;
    taker.tapCount = touch.tapCount = repeat ? s.last.count + 1 : 1;
    touch.taking = true;
    return taker;
}

std::optional<TapGuard::HeldDrag> TapGuard::touchMoved(Window& window, int touchId, Point location, core::Seconds now)
{
    LM_ASSERT_MAIN();
    auto& s = state();
    Tracked* touch = find(window, touchId);
    if (!touch)
        return std::nullopt;
    s.lastActivity = now;
    touch->farthest = std::max(touch->farthest, distance(onScreen(window, location), touch->screenStart));
    if (touch->farthest <= kFingerWidth)
        return std::nullopt;
    // A drag ends the burst: the person follows what it moves, and the next touch is looked at afresh.
    s.burst = 0;
    s.last = {};
    if (!touch->held)
        return std::nullopt;
    touch->held = false;
    // A drag is no tap: it goes where it began, as long as nothing holds touches.
    if (Window::isIgnoringInteractionEvents() || Animator::shared().blocksAllTouches())
        return std::nullopt;
    const Rect f = window.frame();
    const Point start{touch->screenStart.x - f.x(), touch->screenStart.y - f.y()};
    Taker taker;
    taker.view = window.hitTest(start);
    taker.modal = TouchGrab::grabbingView(window);
    if (taker.modal && (!taker.view || !taker.view->isDescendantOf(taker.modal.get())))
        return std::nullopt;
    touch->taking = true;
    return HeldDrag{start, taker};
}

void TapGuard::touchEnded(const Window& window, int touchId, Point location, core::Seconds now, const std::shared_ptr<View>& delivered)
{
    LM_ASSERT_MAIN();
    auto& s = state();
    Tracked* touch = find(window, touchId);
    if (!touch)
        return;
    s.lastActivity = now;
    const Point screenPoint = onScreen(window, location);
    const bool drag = std::max(touch->farthest, distance(screenPoint, touch->screenStart)) > kFingerWidth;
    if (drag) {
        // A drag ends the burst: the next touch is looked at afresh.
        s.burst = 0;
        s.last = {};
    } else if (touch->taking && delivered) {
        s.last = {delivered, screenPoint, now, touch->tapCount, touch->seq};
    }
    std::erase_if(s.touches, [&](const Tracked& t) { return &t == touch; });
}

void TapGuard::windowGone(const Window& window)
{
    std::erase_if(state().touches, [&](const Tracked& t) { return t.window == &window; });
}

bool TapGuard::watching()
{
    const auto& s = state();
    return s.watching && s.burst != 0;
}

void TapGuard::placed(View& view)
{
    const core::Seconds now = core::now();
    if (stillOpen(now))
        stamps()[&view] = {++state().seq, now};
}

void TapGuard::uncovered(const View& view, Point slidBy)
{
    const core::Seconds now = core::now();
    if (!stillOpen(now))
        return;
    if (auto rect = onScreenRect(view)) {
        if (slidBy.x != 0 || slidBy.y != 0)
            rect = rect->unionWith({rect->x() - slidBy.x, rect->y() - slidBy.y, rect->width(), rect->height()});
        auto& s = state();
        auto& list = s.uncovered;
        std::erase_if(list, [now](const Uncovered& u) { return now - u.at >= kSeenAfter; });
        if (list.size() >= kMaxUncovered) {
            Rect all = list.front().screen;
            for (const auto& u : list)
                all = all.unionWith(u.screen);
            list.assign(1, {all, list.back().seq, list.back().at});
        }
        list.push_back({*rect, ++s.seq, now});
    }
}

void TapGuard::uncoveredScreen()
{
    const core::Seconds now = core::now();
    if (!stillOpen(now))
        return;
    auto& s = state();
    s.uncovered.assign(1, {kWholeScreen, ++s.seq, now});
}

void TapGuard::forgetForTesting()
{
    // The tap count stays: a test's double tap is still two taps.
    state().burst = 0;
}

} // namespace ui
