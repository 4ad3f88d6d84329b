// View's animated properties: the animation blocks, and what is on screen while they run.
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Assert.h"
#include "platform/core/Clock.h"
#include "platform/ui/TapGuard.h"

namespace ui {

void View::animate(core::Seconds duration, const std::function<void()>& animations, std::function<void(bool)> completion)
{
    Animator::shared().run(duration, 0, {}, animations, std::move(completion));
}

void View::animate(core::Seconds duration, core::Seconds delay, AnimationOptions options,
                   const std::function<void()>& animations, std::function<void(bool)> completion)
{
    Animator::shared().run(duration, delay, options, animations, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& fn)
{
    Animator::shared().performWithoutAnimation(fn);
}

void View::animateChange(AnimatedProperty property, const AnimValue& from, const AnimValue& to)
{
    auto group = Animator::shared().current();
    // Outside a block the new value shows at once, replacing what was animating.
    AnimValue shown = from;
    for (auto it = m_animations.begin(); it != m_animations.end(); ++it) {
        if (it->property != property)
            continue;
        AnimValue scratch;
        if (auto* v = animatedValue(property, scratch))
            shown = *v;
        auto old = it->group;
        m_animations.erase(it);
        if (old != group)
            Animator::shared().interrupted(old);
        break;
    }
    if (!group || group->duration <= 0)
        return;
    auto self = selfPtr();
    if (!self)
        return;
    m_animations.push_back({property, group->options.beginFromCurrentState ? shown : from, to, group});
    Animator::shared().registerView(*group, self);
}

const AnimValue* View::animatedValue(AnimatedProperty property, AnimValue& scratch) const
{
    const core::Seconds now = core::now();
    for (const auto& a : m_animations) {
        if (a.property == property) {
            scratch = interpolate(a.from, a.to, a.group->progress(now));
            return &scratch;
        }
    }
    return nullptr;
}

namespace {
int s_drawingFinalValues = 0;
}

View::DrawingFinalValues::DrawingFinalValues() { ++s_drawingFinalValues; }
View::DrawingFinalValues::~DrawingFinalValues() { --s_drawingFinalValues; }

View::Presentation View::presentation() const
{
    Presentation p{m_center, m_bounds, m_transform, m_alpha, m_layer->backgroundColor()};
    if (m_animations.empty() || s_drawingFinalValues > 0)
        return p;
    AnimValue scratch;
    if (auto* v = animatedValue(AnimatedProperty::Center, scratch))
        p.center = std::get<Point>(*v);
    if (auto* v = animatedValue(AnimatedProperty::Bounds, scratch))
        p.bounds = std::get<Rect>(*v);
    if (auto* v = animatedValue(AnimatedProperty::Transform, scratch))
        p.transform = std::get<AffineTransform>(*v);
    if (auto* v = animatedValue(AnimatedProperty::Alpha, scratch))
        p.alpha = std::get<double>(*v);
    if (auto* v = animatedValue(AnimatedProperty::BackgroundColor, scratch))
        p.background = std::get<Color>(*v);
    return p;
}

double View::presentationAlpha() const
{
    LM_ASSERT_MAIN();
    return presentation().alpha;
}

Rect View::presentationFrame() const
{
    LM_ASSERT_MAIN();
    const Presentation p = presentation();
    const Rect local{-p.bounds.width() / 2, -p.bounds.height() / 2, p.bounds.width(), p.bounds.height()};
    return p.transform.concat(AffineTransform::translation(p.center.x, p.center.y)).apply(local);
}

AffineTransform View::presentationTransform() const
{
    LM_ASSERT_MAIN();
    return presentation().transform;
}

bool View::isBlockingTouchesForAnimation() const
{
    LM_ASSERT_MAIN();
    const core::Seconds now = core::now();
    return std::any_of(m_animations.begin(), m_animations.end(), [now](const PropertyAnimation& a) {
        return a.group->isRunning(now) && !a.group->options.allowUserInteraction;
    });
}

void View::dropAnimations(const AnimationGroup* group, bool interrupted)
{
    std::vector<std::shared_ptr<AnimationGroup>> stopped;
    // Settled where the model put it: it is new there, and what it slid or faded off may show now.
    bool settled = false, left = false;
    Point slidBy;
    std::erase_if(m_animations, [&](const PropertyAnimation& a) {
        if (group && a.group.get() != group)
            return false;
        stopped.push_back(a.group);
        switch (a.property) {
        case AnimatedProperty::Center: {
            const auto* from = std::get_if<Point>(&a.from);
            const auto* to = std::get_if<Point>(&a.to);
            if (from && to)
                slidBy = *to - *from;
            // Less than a pixel's hundredth is no move a person sees.
            if (!from || !to || std::abs(slidBy.x) > 0.01 || std::abs(slidBy.y) > 0.01)
                settled = left = true;
            break;
        }
        case AnimatedProperty::Transform: {
            const auto* from = std::get_if<AffineTransform>(&a.from);
            const auto* to = std::get_if<AffineTransform>(&a.to);
            const auto near = [](const AffineTransform& x, const AffineTransform& y) {
                return std::abs(x.a - y.a) + std::abs(x.b - y.b) + std::abs(x.c - y.c) + std::abs(x.d - y.d) < 1e-4 &&
                       std::abs(x.tx - y.tx) + std::abs(x.ty - y.ty) < 0.01;
            };
            if (!from || !to || !near(*from, *to))
                settled = left = true;
            break;
        }
        case AnimatedProperty::Bounds:
            // Resized in place: it is new there. A scroll moved what it holds, which each frame told.
            if (const auto *from = std::get_if<Rect>(&a.from), *to = std::get_if<Rect>(&a.to); from && to && !(from->size == to->size))
                settled = true;
            break;
        case AnimatedProperty::Alpha:
            // A fade between two visible alphas (a highlight) moves nothing into or out of sight.
            if (auto* from = std::get_if<double>(&a.from), *to = std::get_if<double>(&a.to); from && to)
                if (*from < kMinimumVisibleAlpha || *to < kMinimumVisibleAlpha)
                    settled = left = true;
            break;
        case AnimatedProperty::BackgroundColor:
            break;
        }
        return true;
    });
    if (auto& guard = TapGuard::shared(); settled && guard.watching())
        guard.settled(*this, left ? slidBy : Point{});
    if (interrupted)
        for (auto& g : stopped)
            Animator::shared().interrupted(g);
}

} // namespace ui
