/*
 * Drives view animations from the main run loop's clock and supplies the easing and interpolation
 * maths they need. run pushes a new group onto m_open, calls the animation block so that views'
 * setters find it through current() and register with it, pops it, and hands it to start. start
 * either completes an empty group on the next turn or adds it to m_groups and schedules a timer.
 * Each tick steps every group still in progress, finishes the ones whose end has passed in order
 * of end time, and schedules again. m_pending counts the work left in a group, interrupted counts
 * it down, and m_alive lets reset void callbacks already posted. LayerAnimation separately
 * computes a repeating, optionally reversing value from a begin time.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/ProcessState.h"
#include "platform/ui/DisplayGeneration.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

// One 60 Hz frame: the longest wait between ticks while anything runs.
constexpr core::Seconds kFrame = 1.0 / 60;

double lerp(double a, double b, double t) { return a + (b - a) * t; }

struct Decomposed {
    double tx, ty, sx, sy, angle;
};

Decomposed decompose(const AffineTransform& m)
{
    const double sx = std::hypot(m.a, m.b);
    const double angle = std::atan2(m.b, m.a);
    // The determinant divided by sx gives sy with its sign, so a mirrored transform yields a
    // negative sy. Example: a = 0, b = 2, c = -2, d = 0 gives sx 2, angle pi/2, sy 2.
    const double sy = sx != 0 ? (m.a * m.d - m.b * m.c) / sx : std::hypot(m.c, m.d);
    return {m.tx, m.ty, sx, sy, angle};
}

AffineTransform compose(const Decomposed& d)
{
    // Rebuilds a matrix from the five parts by concatenating scale, then rotation, then
    // translation.
    return AffineTransform::scale(d.sx, d.sy).concat(AffineTransform::rotation(d.angle)).concat(AffineTransform::translation(d.tx, d.ty));
}

// A cubic Bezier timing curve through (0,0), (x1,y1), (x2,y2), (1,1).
double bezier(double x1, double y1, double x2, double y2, double x)
{
    // One coordinate of the curve; the start point's term vanishes because it is 0, and the end
    // point contributes t cubed because it is 1.
    auto coord = [](double p1, double p2, double t) { return 3 * (1 - t) * (1 - t) * t * p1 + 3 * (1 - t) * t * t * p2 + t * t * t; };
    double lo = 0, hi = 1, t = x;
    // Bisection on t: 30 halvings pin t to within about 1e-9 of where the x coordinate meets x.
    // This relies on x rising with t, which holds for the control x values in 0..1 that every
    // caller here passes.
    for (int i = 0; i < 30; ++i) {
        t = (lo + hi) / 2;
        if (coord(x1, x2, t) < x)
            lo = t;
        else
            hi = t;
    }
    return coord(y1, y2, t);
}

} // namespace

double applyCurve(AnimationCurve curve, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // Ends are returned exactly rather than through the bisection's approximation.
    if (t == 0 || t == 1)
        return t;
    switch (curve) {
    case AnimationCurve::Linear:
        return t;
    case AnimationCurve::EaseIn:
        return bezier(0.42, 0, 1, 1, t);
    case AnimationCurve::EaseOut:
        return bezier(0, 0, 0.58, 1, t);
    case AnimationCurve::EaseInOut:
        // Symmetric curve: at t 0.5 the x coordinate is exactly 0.5, so the result is 0.5.
        return bezier(0.42, 0, 0.58, 1, t);
    }
    return t;
}

AnimValue interpolate(const AnimValue& from, const AnimValue& to, double t)
{
    // Values of different kinds cannot blend, so the result stays at from until t reaches 1 and
    // then jumps to to.
    if (from.index() != to.index())
        return t < 1 ? from : to;
    return std::visit(
        [&](const auto& a) -> AnimValue {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(to);
            // Numeric kinds blend component by component; t is not clamped here, so values outside
            // 0..1 extrapolate.
            if constexpr (std::is_same_v<T, double>)
                return lerp(a, b, t);
            else if constexpr (std::is_same_v<T, Point>)
                return Point{lerp(a.x, b.x, t), lerp(a.y, b.y, t)};
            else if constexpr (std::is_same_v<T, Size>)
                return Size{lerp(a.width, b.width, t), lerp(a.height, b.height, t)};
            else if constexpr (std::is_same_v<T, Rect>)
                return Rect{lerp(a.x(), b.x(), t), lerp(a.y(), b.y(), t), lerp(a.width(), b.width(), t), lerp(a.height(), b.height(), t)};
            else if constexpr (std::is_same_v<T, Color>)
                return Color{lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
            else {
                // Transform ends are returned as given, which avoids rounding from decompose and
                // compose.
                if (t <= 0)
                    return a;
                if (t >= 1)
                    return b;
                const Decomposed da = decompose(a), db = decompose(b);
                // Parts blend separately; for example angle 0 to pi/2 at t 0.5 gives a rotation of
                // pi/4.
                return compose({lerp(da.tx, db.tx, t), lerp(da.ty, db.ty, t), lerp(da.sx, db.sx, t), lerp(da.sy, db.sy, t),
                                lerp(da.angle, db.angle, t)});
            }
        },
        from);
}

double AnimationGroup::progress(core::Seconds now) const
{
    // A finished, zero-length or ended group reads 1. Example: begin 10, duration 0.3, now 10.15
    // gives raw 0.5, which EaseInOut keeps at 0.5.
    if (m_done || duration <= 0 || now >= end())
        return 1;
    // During a delay the progress is 0, so the old values still show.
    if (now <= begin)
        return 0;
    return applyCurve(options.curve, (now - begin) / duration);
}

// Animator

Animator::Animator() = default;

Animator& Animator::shared()
{
    return core::ProcessLocal<Animator>::get();
}

std::shared_ptr<AnimationGroup> Animator::current() const
{
    LM_ASSERT_MAIN();
    // While suppressed there is no block, so setters called from performWithoutAnimation see
    // nothing to join.
    if (m_suppressed > 0 || m_open.empty())
        return nullptr;
    return m_open.back();
}

void Animator::performWithoutAnimation(const std::function<void()>& fn)
{
    LM_ASSERT_MAIN();
    // A counter rather than a flag, so nested calls only restore animation once the outermost one
    // returns.
    ++m_suppressed;
    if (fn)
        fn();
    --m_suppressed;
}

void Animator::run(core::Seconds duration, core::Seconds delay, AnimationOptions options,
                   const std::function<void()>& animations, std::function<void(bool)> completion)
{
    LM_ASSERT_MAIN();
    auto group = std::make_shared<AnimationGroup>();
    // A negative delay or duration counts as 0.
    group->begin = core::now() + std::max(0.0, delay);
    group->duration = std::max(0.0, duration);
    group->options = options;
    group->completion = std::move(completion);
    // A strictly rising number that breaks ties between groups ending at the same time.
    group->seq = ++m_seq;
    // Pushed before the block runs so nested calls and setters inside it find this group; popped
    // before start, so the group no longer counts as open once it runs.
    m_open.push_back(group);
    if (animations)
        animations();
    m_open.pop_back();
    start(group);
}

void Animator::animateValue(core::Seconds duration, AnimationOptions options, AnimValue from, AnimValue to,
                            std::function<void(const AnimValue&)> setter, std::function<void(bool)> completion)
{
    LM_ASSERT_MAIN();
    // Without a setter nothing happens, and the completion is not called either.
    if (!setter)
        return;
    auto outer = current();
    // Inside an open block the value joins that block and takes its timing, so duration and
    // options here go unused.
    std::shared_ptr<AnimationGroup> group = outer;
    if (!group) {
        group = std::make_shared<AnimationGroup>();
        group->begin = core::now();
        group->duration = std::max(0.0, duration);
        group->options = options;
        group->completion = std::move(completion);
        group->seq = ++m_seq;
    } else if (completion) {
        // Inside a block the value ends with the block; its own completion follows the block's.
        auto prev = std::move(group->completion);
        group->completion = [prev = std::move(prev), completion = std::move(completion)](bool finished) {
            if (prev)
                prev(finished);
            completion(finished);
        };
    }
    if (group->duration <= 0) {
        // With no duration the final value is set at once, and no pending work is added.
        setter(to);
    } else {
        group->m_steppers.push_back([from = std::move(from), to = std::move(to), setter = std::move(setter)](double t) {
            setter(interpolate(from, to, t));
        });
        // Each stepper counts as one pending piece of work, which keeps start from treating the
        // group as empty.
        ++group->m_pending;
    }
    // A value joined to an open block is started when run starts that block.
    if (!outer)
        start(group);
}

void Animator::registerView(AnimationGroup& group, const std::shared_ptr<View>& view)
{
    LM_ASSERT_MAIN();
    // Counted on every call, even when the view is already listed, so each registered property is
    // one pending piece that interrupted can take back; the view itself is listed only once.
    ++group.m_pending;
    for (auto& w : group.m_views)
        if (w.lock() == view)
            return;
    group.m_views.push_back(view);
}

void Animator::interrupted(const std::shared_ptr<AnimationGroup>& group)
{
    LM_ASSERT_MAIN();
    if (!group || group->m_done)
        return;
    // One cut-short piece makes the whole group complete with false, even if the rest run to the
    // end.
    group->m_finished = false;
    if (--group->m_pending > 0)
        return;
    // Nothing of it is left: it completes on the next turn rather than at its end.
    group->m_done = true;
    std::erase(m_groups, group);
    // Posted guarded by m_alive, so after reset the call does nothing.
    core::RunLoop::main().post(core::guarded(m_alive, [group] {
        if (group->completion)
            group->completion(false);
    }));
}

void Animator::start(const std::shared_ptr<AnimationGroup>& group)
{
    if (group->m_pending == 0) {
        // Nothing animates (or no duration): the change is already shown; complete next turn.
        group->m_done = true;
        if (group->completion)
            core::RunLoop::main().post(core::guarded(m_alive, [group] { group->completion(true); }));
        return;
    }
    // Kept in start order; tick relies on this list to find live groups.
    m_groups.push_back(group);
    schedule();
}

bool Animator::blocksAllTouches() const
{
    LM_ASSERT_MAIN();
    const core::Seconds now = core::now();
    return std::any_of(m_groups.begin(), m_groups.end(),
                       [now](const auto& g) { return g->options.blocksAllTouches && g->isRunning(now); });
}

void Animator::schedule()
{
    if (m_groups.empty()) {
        if (m_timer)
            m_timer->invalidate();
        m_timer.reset();
        return;
    }
    const core::Seconds now = core::now();
    // The next tick is one frame away or at the earliest future end, whichever comes first.
    // Example: at now 1.0, a group ending at 1.005 gets a timer in 0.005 s rather than 0.0167 s.
    core::Seconds next = now + kFrame;
    for (auto& g : m_groups)
        if (g->end() > now)
            next = std::min(next, g->end());
    // A live timer that already fires no later than needed is kept.
    if (m_timer && m_timer->isValid() && m_timer->fireDate() <= next)
        return;
    if (m_timer)
        m_timer->invalidate();
    // The callback is guarded by m_alive, so a timer outliving reset does nothing.
    m_timer = core::Timer::schedule(std::max(0.0, next - now), false, core::guarded(m_alive, [this](core::Timer&) { tick(); }),
                                    core::Mode::Common);
}

void Animator::tick()
{
    // This timer has fired; dropping it lets schedule below make a new one.
    m_timer.reset();
    const core::Seconds now = core::now();
    // Copies: a stepper or completion may start or stop animations.
    auto groups = m_groups;
    // Animated views are drawn from the clock, not through their setters: all of it may look new.
    if (std::any_of(groups.begin(), groups.end(), [](const auto& g) { return !g->m_done && !g->m_views.empty(); }))
        DisplayGeneration::changed();
    for (auto& g : groups) {
        // Groups whose end has passed are not stepped here; finish gives them their final value.
        if (g->m_done || g->end() <= now)
            continue;
        const double t = g->progress(now);
        // Steps a copy of the steppers so a stepper that changes the list does not disturb the
        // loop.
        for (auto& step : std::vector<std::function<void(double)>>(g->m_steppers))
            step(t);
    }
    std::vector<std::shared_ptr<AnimationGroup>> ended;
    for (auto& g : groups)
        if (!g->m_done && g->end() <= now)
            ended.push_back(g);
    // Completions run in order of end time, and ties follow creation order through seq.
    std::stable_sort(ended.begin(), ended.end(), [](const auto& a, const auto& b) {
        return a->end() != b->end() ? a->end() < b->end() : a->seq < b->seq;
    });
    for (auto& g : ended)
        finish(g);
    schedule();
}

void Animator::finish(const std::shared_ptr<AnimationGroup>& group)
{
    // A completion run earlier in this tick may already have ended this group.
    if (group->m_done)
        return;
    group->m_done = true;
    std::erase(m_groups, group);
    for (auto& step : group->m_steppers)
        step(1);
    for (auto& w : group->m_views)
        if (auto v = w.lock())
            v->dropAnimations(group.get(), false);
    if (group->completion)
        group->completion(group->m_finished);
}

void Animator::reset()
{
    LM_ASSERT_MAIN();
    // A view holds its running blocks and a block's completion often holds the view, so the
    // views let go of them here; nothing else would break that cycle once the blocks are gone.
    for (const auto* list : {&m_open, &m_groups})
        for (const auto& group : *list) {
            group->m_done = true;
            for (const auto& w : group->m_views)
                if (auto v = w.lock())
                    v->dropAnimations(group.get(), false);
        }
    // Open blocks are cleared too, so a reset from inside a block leaves run to pop an empty
    // stack.
    m_open.clear();
    m_groups.clear();
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    // Also undoes any performWithoutAnimation still in progress.
    m_suppressed = 0;
    // Callbacks already handed to the run loop become no-ops.
    m_alive = std::make_shared<int>(0);
}

// LayerAnimation

std::shared_ptr<LayerAnimation> LayerAnimation::basic(std::string keyPath, double from, double to, core::Seconds duration,
                                                      double repeatCount)
{
    auto a = std::make_shared<LayerAnimation>();
    a->keyPath = std::move(keyPath);
    a->fromValue = from;
    a->toValue = to;
    a->duration = duration;
    a->repeatCount = repeatCount;
    return a;
}

core::Seconds LayerAnimation::totalDuration() const
{
    // A repeat count below 1 still plays once, and autoreverses doubles it. Example: duration 0.5,
    // repeatCount 3, autoreverses gives 3.0 s.
    const double cycles = std::max(1.0, repeatCount) * (autoreverses ? 2 : 1);
    // An infinite count returns infinity directly, which also keeps a zero duration from turning
    // into a NaN.
    return std::isfinite(cycles) ? duration * cycles : std::numeric_limits<double>::infinity();
}

bool LayerAnimation::isFinished(core::Seconds now) const
{
    // With an infinite total this is never true.
    return now >= beginTime + totalDuration();
}

double LayerAnimation::valueAt(core::Seconds now) const
{
    if (duration <= 0)
        return toValue;
    // Before beginTime the elapsed time clamps to 0 and the value is fromValue.
    const double elapsed = std::clamp(now - beginTime, 0.0, totalDuration());
    double cycle = elapsed / duration;
    double phase = cycle - std::floor(cycle);
    // At the very end the fractional part would fall back to 0 on a cycle boundary, so the phase
    // is pinned to 1. Example: duration 1, repeatCount 2, elapsed 2 gives phase 1, not 0.
    if (elapsed >= totalDuration())
        phase = 1;
    // Odd cycles run backwards: duration 1 with elapsed 1.25 is cycle 1, so the phase is 0.75 on
    // the way back.
    if (autoreverses && std::fmod(std::floor(cycle), 2.0) == 1.0)
        phase = 1 - phase;
    return lerp(fromValue, toValue, applyCurve(curve, phase));
}

} // namespace ui
