#include "platform/ui/TapGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <vector>

#include <cairo.h>

#include "platform/core/Assert.h"
#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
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
// Past this many the oldest changes are merged into one, so a busy screen stays cheap.
constexpr size_t kMaxChanges = 256;
// Views drawn alone per frame to see what they show, and the largest drawn: past either, a
// view counts by its whole rectangle.
constexpr size_t kMaxDrawnPerFrame = 48;
constexpr double kMaxDrawnArea = 1024.0 * 1400.0;
constexpr size_t kMaxBurstTouches = 64;
constexpr double kNever = -std::numeric_limits<double>::infinity();

// Where a view is drawn among all: its window's level and place, then its index under each
// ancestor. One before another in this order is drawn under it; a prefix is an ancestor.
using Order = std::vector<double>;
const Order kAbove{std::numeric_limits<double>::infinity()};

const Rect kWholeScreen{-1e9, -1e9, 2e9, 2e9};

struct Change {
    Rect screen;
    Order order;
    core::Seconds at;
};

// A view about to change in this frame, as it was at the last frame.
struct Drawn {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

struct Pending {
    std::weak_ptr<const View> view;
    std::optional<Rect> before;
    Drawn drawn; // of a view that left, as it was
    std::vector<const View*> above; // of a view restacked: its siblings over it, before
    Rect frame;
    Order order;
    bool restacked = false;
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

// The last touch a view took: the next tap's count, and the "same view" allowance.
struct LastTap {
    std::weak_ptr<View> view;
    bool any = false;
    Point screenPoint;
    std::optional<Rect> rect;
    core::Seconds began = kNever;
    core::Seconds end = -1;
    int count = 0;
};

struct BurstTouch {
    Point at;
    core::Seconds when;
};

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
bool samePlace(const std::optional<Rect>& a, const std::optional<Rect>& b)
{
    return a.has_value() == b.has_value() && (!a || samePlace(*a, *b));
}

} // namespace

struct TapGuard::State {
    bool open = false; // a burst is open: its first touch began, and no drag ended it
    core::Seconds lastActivity = kNever;
    core::Seconds lastDropped = kNever;
    core::Seconds lastScreenChange = kNever;
    std::vector<Tracked> touches;
    std::vector<BurstTouch> burstTouches;
    std::vector<Change> changes;
    std::unordered_map<const View*, Pending> pending;
    size_t drawBudget = kMaxDrawnPerFrame; // views drawn alone this frame
    bool lookPosted = false;
    LastTap last;

    void startBurst()
    {
        open = true;
        lastDropped = lastScreenChange = kNever;
        burstTouches.clear();
        changes.clear();
        pending.clear();
        last.any = false;
    }
    void endBurst()
    {
        open = false;
        changes.clear();
        pending.clear();
        burstTouches.clear();
        last = {};
    }
    Tracked* find(const Window& window, int id)
    {
        auto it = std::find_if(touches.begin(), touches.end(), [&](const Tracked& t) { return t.window == &window && t.id == id; });
        return it == touches.end() ? nullptr : &*it;
    }
    void record(const Rect& screen, Order order, core::Seconds at)
    {
        if (screen.isEmpty())
            return;
        if (changes.size() >= kMaxChanges) {
            // The oldest half as one change over everything they covered, at the latest time.
            const size_t half = changes.size() / 2;
            Change merged{changes.front().screen, kAbove, changes.front().at};
            for (size_t i = 0; i < half; ++i) {
                merged.screen = merged.screen.unionWith(changes[i].screen);
                merged.at = std::max(merged.at, changes[i].at);
            }
            changes.erase(changes.begin(), changes.begin() + long(half));
            changes.insert(changes.begin(), std::move(merged));
        }
        changes.push_back({screen, std::move(order), at});
    }
};

namespace {

Order orderOf(const View& view)
{
    Order path;
    const View* v = &view;
    for (const View* up = v->superview().get(); up; v = up, up = up->superview().get()) {
        const auto& subs = up->subviews();
        const auto it = std::find_if(subs.begin(), subs.end(), [v](const auto& s) { return s.get() == v; });
        path.push_back(double(it - subs.begin()));
    }
    const auto* window = dynamic_cast<const Window*>(v);
    if (!window)
        return {}; // in no window: drawn nowhere
    const auto windows = Window::windows();
    const auto it = std::find_if(windows.begin(), windows.end(), [window](const auto& w) { return w.get() == window; });
    path.push_back(double(it - windows.begin()));
    path.push_back(window->windowLevel());
    std::reverse(path.begin(), path.end());
    return path;
}

// The view and what it holds drawn alone at 1 px per point, as its animations will leave it,
// with nothing under it; empty when it is too large to draw here.
Drawn drawAlone(const View& view)
{
    const Rect b = view.bounds();
    Drawn out;
    out.width = int(std::ceil(b.width())), out.height = int(std::ceil(b.height()));
    if (out.width <= 0 || out.height <= 0 || double(out.width) * out.height > kMaxDrawnArea)
        return {};
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(out.pixels.data()),
                                                                   CAIRO_FORMAT_ARGB32, out.width, out.height, out.width * 4);
    cairo_t* cr = cairo_create(surface);
    {
        View::DrawingFinalValues final;
        GraphicsContext ctx(cr);
        ctx.translate(-b.x(), -b.y());
        const_cast<View&>(view).render(ctx);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return out;
}

// The box of the pixels of a drawing where marked(index) holds, in frame's screen points (frame:
// where the drawing's bounds lie); nothing when none does.
template <class Marked>
std::optional<Rect> boxOf(const Drawn& drawn, const Rect& frame, Marked marked)
{
    int x0 = drawn.width, y0 = drawn.height, x1 = -1, y1 = -1;
    for (int y = 0; y < drawn.height; ++y) {
        const size_t row = size_t(y) * size_t(drawn.width);
        for (int x = 0; x < drawn.width; ++x)
            if (marked(row + size_t(x))) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    }
    if (x1 < 0)
        return std::nullopt;
    const double sx = frame.width() / drawn.width, sy = frame.height() / drawn.height;
    return Rect{frame.x() + x0 * sx, frame.y() + y0 * sy, (x1 - x0 + 1) * sx, (y1 - y0 + 1) * sy};
}

// The part of the frame the drawing covers.
std::optional<Rect> inkedPart(const Drawn& drawn, const Rect& frame)
{
    return boxOf(drawn, frame, [&](size_t i) { return (drawn.pixels[i] >> 24) != 0; });
}

// Where two drawings of one size differ.
std::optional<Rect> differingPart(const Drawn& a, const Drawn& b, const Rect& frame)
{
    return boxOf(a, frame, [&](size_t i) { return a.pixels[i] != b.pixels[i]; });
}

bool comparable(const Drawn& a, const Drawn& b)
{
    return !a.pixels.empty() && a.width == b.width && a.height == b.height;
}

// Past this area a view is judged opaque by its background colour alone, not drawn to see.
constexpr double kMaxCoverDrawnArea = 375.0 * 200.0;

// Whether the view covers a point of the screen with its drawing, nothing holding it faded: by
// an opaque background, or (a small view) by what it draws there.
bool opaqueAt(const View& view, Point screenPoint)
{
    for (const View* v = &view; v; v = v->superview().get())
        if (v->alpha() < 0.999)
            return false;
    const auto rect = view.rectOnScreen();
    if (!rect || !rect->contains(screenPoint))
        return false;
    if (view.backgroundColor().a >= 0.999)
        return true;
    const Rect frame = view.frameOnScreen();
    if (dynamic_cast<const Window*>(&view) || frame.width() * frame.height() > kMaxCoverDrawnArea)
        return false;
    const Drawn drawn = drawAlone(view);
    if (drawn.pixels.empty())
        return false;
    const int x = int((screenPoint.x - frame.x()) * drawn.width / frame.width());
    const int y = int((screenPoint.y - frame.y()) * drawn.height / frame.height());
    return x >= 0 && y >= 0 && x < drawn.width && y < drawn.height && (drawn.pixels[size_t(y) * size_t(drawn.width) + size_t(x)] >> 24) == 0xFF;
}

// Whether a change drawn at `order` shows at the point over the view (of viewOrder) the finger is on.
bool showsOver(const Order& order, const Order& viewOrder, const View& view, Point screenPoint)
{
    const size_t k = size_t(std::mismatch(order.begin(), order.end(), viewOrder.begin(), viewOrder.end()).first - order.begin());
    // The view itself, what holds it, or what it holds: it moved, or something over it changed.
    if (k == order.size() || k == viewOrder.size() || order[k] > viewOrder[k])
        return true;
    // Under it: hidden where the view, or what holds it up to what both share, is opaque.
    size_t depth = viewOrder.size();
    for (const View* v = &view; v && depth > k; v = v->superview().get(), --depth)
        if (opaqueAt(*v, screenPoint))
            return false;
    return true;
}

std::vector<const View*> siblingsAbove(const View& view)
{
    std::vector<const View*> above;
    if (auto parent = view.superview()) {
        const auto& subs = parent->subviews();
        auto it = std::find_if(subs.begin(), subs.end(), [&](const auto& v) { return v.get() == &view; });
        for (; it != subs.end(); ++it)
            if (it->get() != &view)
                above.push_back(it->get());
    }
    std::sort(above.begin(), above.end());
    return above;
}

// Where the view overlaps the siblings that were above it and are no longer, or the other way.
std::optional<Rect> passedOver(const View& view, const std::vector<const View*>& before, const Rect& own)
{
    const auto now = siblingsAbove(view);
    std::vector<const View*> passed;
    std::set_symmetric_difference(before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(passed));
    std::optional<Rect> where;
    if (auto parent = view.superview())
        for (const auto& sibling : parent->subviews())
            if (std::binary_search(passed.begin(), passed.end(), sibling.get()))
                if (const auto r = sibling->rectOnScreen(); r && r->intersects(own))
                    where = where ? where->unionWith(r->intersection(own)) : r->intersection(own);
    return where;
}

} // namespace

TapGuard::TapGuard() : m_state(std::make_unique<State>()) {}
TapGuard::~TapGuard() = default;

TapGuard& TapGuard::shared()
{
    return core::ProcessLocal<TapGuard>::get();
}

void TapGuard::reset()
{
    m_state = std::make_unique<State>();
}

bool TapGuard::watching() const
{
    auto& s = *m_state;
    if (!s.open)
        return false;
    if (s.touches.empty() && core::now() - s.lastActivity >= kBurstGap)
        s.endBurst(); // the next touch begins afresh, so what was noted is of no use
    return s.open;
}

core::Seconds TapGuard::quietAt() const
{
    const auto& s = *m_state;
    return s.open ? s.lastActivity + kBurstGap : kNever;
}

bool TapGuard::wouldReach(Point screenPoint, const std::shared_ptr<View>& view)
{
    const core::Seconds now = core::now();
    if (!watching() || now - m_state->lastActivity >= kBurstGap || !view)
        return true;
    looked();
    return mayReach(screenPoint, view, now);
}

core::Seconds TapGuard::lastTouchAt() const
{
    return m_state->lastActivity;
}

void TapGuard::willChange(const View& view, ChangeKind kind)
{
    auto& s = *m_state;
    const bool restacked = kind == ChangeKind::Restacks;
    auto [it, fresh] = s.pending.try_emplace(&view);
    Pending& p = it->second;
    // A view gone since may have left its address to this one.
    if (!fresh && !p.view.expired()) {
        p.restacked = p.restacked || restacked;
        if (kind == ChangeKind::Leaves && p.before && p.drawn.pixels.empty() && s.drawBudget > 0) {
            --s.drawBudget;
            p.drawn = drawAlone(view);
        }
        return;
    }
    p = {};
    p.restacked = restacked;
    if (restacked)
        p.above = siblingsAbove(view);
    p.view = view.weak_from_this().expired() ? std::weak_ptr<const View>() : std::static_pointer_cast<const View>(view.shared_from_this());
    p.before = view.rectOnScreen();
    if (p.before) {
        p.frame = view.frameOnScreen();
        p.order = orderOf(view);
        // What it showed, while it is still there to draw: it may not live to the frame's end.
        if (kind == ChangeKind::Leaves && s.drawBudget > 0) {
            --s.drawBudget;
            p.drawn = drawAlone(view);
        }
    }
}

void TapGuard::frameShown()
{
    auto& s = *m_state;
    if (s.pending.empty() || s.lookPosted)
        return;
    // Once the turn is over: a pass run in the middle of a change (a focus handed over) is no frame.
    s.lookPosted = true;
    core::RunLoop::main().post([this] {
        m_state->lookPosted = false;
        looked();
    });
}

void TapGuard::looked()
{
    auto& s = *m_state;
    if (s.pending.empty())
        return;
    // What changed after a burst ended is of no use to the next.
    if (!watching()) {
        s.pending.clear();
        return;
    }
    const core::Seconds now = core::now();
    struct Seen {
        Rect rect;
        Rect frame;
        Order order;
        std::shared_ptr<const View> view;
        Drawn drawn;
        bool gone = false;
    };
    std::vector<Seen> left, came;
    auto pending = std::move(s.pending);
    s.pending.clear();
    for (auto& [_, p] : pending) {
        const auto view = p.view.lock();
        const auto after = view ? view->rectOnScreen() : std::nullopt;
        const bool samePlaces = samePlace(p.before, after) && (!after || samePlace(p.frame, view->frameOnScreen()));
        // Left this frame and came back (a table's cell taken for another row, or filled anew for
        // its own): one view left its place and one came, each place judged by what shows there.
        const bool cameBack = p.before && after && !p.drawn.pixels.empty();
        if (samePlaces && !cameBack) {
            // Put above or below siblings: it changed only where it overlaps those it passed.
            if (p.restacked && after)
                if (const auto passed = passedOver(*view, p.above, *after))
                    s.record(*passed, orderOf(*view), now);
            continue;
        }
        if (cameBack) {
            left.push_back({*p.before, p.frame, p.order, nullptr, std::move(p.drawn)});
            came.push_back({*after, view->frameOnScreen(), orderOf(*view), view, {}});
            continue;
        }
        if (p.before && after) {
            // Moved, resized or restacked: both places change.
            s.record(*p.before, p.order, now);
            s.record(*after, orderOf(*view), now);
            continue;
        }
        // A view that left counts by what it showed then; a gone one unseen, by its rectangle.
        if (p.before)
            left.push_back({*p.before, p.frame, p.order, nullptr, std::move(p.drawn)});
        else if (after)
            came.push_back({*after, view->frameOnScreen(), orderOf(*view), view, {}});
    }
    auto draw = [&](Seen& seen) {
        if (seen.view && seen.drawn.pixels.empty() && s.drawBudget > 0) {
            --s.drawBudget;
            seen.drawn = drawAlone(*seen.view);
        }
    };
    // A view that left and another that came where it was: changed only where they look apart.
    for (auto& l : left) {
        for (auto& c : came) {
            if (c.gone || !samePlace(c.rect, l.rect) || !samePlace(c.frame, l.frame))
                continue;
            draw(l);
            draw(c);
            if (comparable(l.drawn, c.drawn)) {
                if (const auto part = differingPart(l.drawn, c.drawn, c.frame))
                    s.record(part->intersection(c.rect), c.order, now);
                l.gone = c.gone = true;
                break;
            }
        }
    }
    // What came or left changed only where it draws.
    for (auto* list : {&left, &came}) {
        for (auto& seen : *list) {
            if (seen.gone)
                continue;
            draw(seen);
            if (seen.drawn.pixels.empty()) {
                s.record(seen.rect, seen.order, now);
            } else if (const auto inked = inkedPart(seen.drawn, seen.frame)) {
                s.record(inked->intersection(seen.rect), seen.order, now);
            }
        }
    }
    s.drawBudget = kMaxDrawnPerFrame;
}

void TapGuard::settled(const View& view, Point slidBy)
{
    auto& s = *m_state;
    const auto rect = view.rectOnScreen(false);
    if (!rect)
        return;
    const Rect frame = view.frameOnScreen();
    const Drawn drawn = drawAlone(view);
    Rect where = *rect;
    if (!drawn.pixels.empty()) {
        const auto inked = inkedPart(drawn, frame);
        if (!inked)
            return;
        where = inked->intersection(*rect);
    }
    const Order order = orderOf(view);
    const core::Seconds now = core::now();
    s.record(where, order, now);
    if (slidBy.x != 0 || slidBy.y != 0)
        s.record({where.x() - slidBy.x, where.y() - slidBy.y, where.width(), where.height()}, order, now);
}

void TapGuard::screenChanged()
{
    auto& s = *m_state;
    const core::Seconds now = core::now();
    s.lastScreenChange = now;
    s.record(kWholeScreen, kAbove, now);
}

std::optional<int> TapGuard::touchBegan(const Window& window, int touchId, Point screenPoint, bool canTake,
                                        const std::shared_ptr<View>& view, core::Seconds now)
{
    LM_ASSERT_MAIN();
    auto& s = *m_state;
    const bool fresh = !s.open || now - s.lastActivity >= kBurstGap;
    if (fresh)
        s.startBurst();
    else
        looked();
    s.lastActivity = now;
    // One that never ended is forgotten.
    std::erase_if(s.touches, [&](const Tracked& t) { return t.window == &window && t.id == touchId; });
    s.touches.push_back({&window, touchId, screenPoint, now});
    Tracked& touch = s.touches.back();
    const bool reaches = canTake && (fresh || !view || mayReach(screenPoint, view, now));
    if (s.burstTouches.size() >= kMaxBurstTouches)
        s.burstTouches.erase(s.burstTouches.begin());
    s.burstTouches.push_back({screenPoint, now});
    if (!reaches) {
        touch.held = canTake;
        s.lastDropped = now;
        return std::nullopt;
    }
    const bool repeat = s.last.end >= 0 && now - s.last.end <= kMultiTapInterval && distance(screenPoint, s.last.screenPoint) <= kFingerWidth;
    touch.tapCount = repeat ? s.last.count + 1 : 1;
    touch.taking = true;
    return touch.tapCount;
}

bool TapGuard::mayReach(Point screenPoint, const std::shared_ptr<View>& view, core::Seconds now) const
{
    const auto& s = *m_state;
    const Order viewOrder = orderOf(*view);
    core::Seconds lastChange = kNever;
    for (const auto& c : s.changes)
        if (c.at > lastChange && c.screen.contains(screenPoint) && showsOver(c.order, viewOrder, *view, screenPoint))
            lastChange = c.at;
    // a. Nothing changed there.
    if (lastChange == kNever)
        return true;
    // b. The view the last touch went to, and nothing holding it moved since.
    if (s.last.any && s.last.view.lock() == view && s.lastDropped < s.last.began && s.lastScreenChange < s.last.began &&
        samePlace(s.last.rect, view->rectOnScreen())) {
        const bool moved = std::any_of(s.changes.begin(), s.changes.end(), [&](const Change& c) {
            return c.at >= s.last.began && c.order.size() <= viewOrder.size() && std::equal(c.order.begin(), c.order.end(), viewOrder.begin());
        });
        if (!moved)
            return true;
    }
    // c. Long enough in sight, for a finger that did not hammer this spot before it came.
    if (now - lastChange < kSeenAfter)
        return false;
    return std::none_of(s.burstTouches.begin(), s.burstTouches.end(), [&](const BurstTouch& t) {
        return t.when <= lastChange && distance(t.at, screenPoint) <= kFingerWidth;
    });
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

void TapGuard::touchEnded(const Window& window, int touchId, Point screenPoint, core::Seconds now, const std::shared_ptr<View>& delivered)
{
    LM_ASSERT_MAIN();
    auto& s = *m_state;
    Tracked* touch = s.find(window, touchId);
    if (!touch)
        return;
    s.lastActivity = now;
    const bool drag = std::max(touch->farthest, distance(screenPoint, touch->start)) > kFingerWidth;
    if (drag) {
        s.endBurst();
    } else if (touch->taking) {
        s.last = {delivered, true, screenPoint, delivered ? delivered->rectOnScreen() : std::nullopt, touch->at, now, touch->tapCount};
    }
    std::erase_if(s.touches, [&](const Tracked& t) { return &t == touch; });
}

void TapGuard::windowGone(const Window& window)
{
    auto& s = *m_state;
    std::erase_if(s.touches, [&](const Tracked& t) { return t.window == &window; });
    s.pending.erase(&window);
    // What it covered shows now.
    if (watching() && !window.isHidden())
        s.record(window.frame(), {window.windowLevel(), std::numeric_limits<double>::max()}, core::now());
}

} // namespace ui
