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
    // Same as the longer form with no delay and default options.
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

// Replaces any animation of the property. The value it shows now is sampled before its entry is
// erased, and its group is told it was interrupted unless it is the block now open, so a block
// setting the same property twice interrupts nothing. A new entry is added only inside a block
// with positive duration and while the view is shared-owned. beginFromCurrentState starts it from
// the sampled value, otherwise it starts from the old model value.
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
        // Erasing invalidates it, so the loop must stop here; the break also keeps at most one
        // entry per property on this path.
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

// Samples the first animation of the property at the current clock through its group's progress.
// The result lives in scratch, so the returned pointer is only good until scratch is reused.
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

// Model values, each overlaid by its running animation; std::get expects every AnimValue to hold
// the type of its property.
View::Presentation View::presentation() const
{
    Presentation p{m_center, m_bounds, m_transform, m_alpha, m_layer->backgroundColor()};
    if (m_animations.empty())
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
    // A bounds-size rectangle centred on the origin is transformed, then moved to the centre:
    // bounds 100×40, centre (50, 20) and an identity transform give (0, 0, 100, 40).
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
    // A slide, fade or resize that ended leaves the view at rest, and each layer it holds.
    bool settled = false;
    // A null group drops every animation, otherwise only those of that group. Each dropped entry
    // adds its group to stopped, so with interrupted set the Animator hears once per dropped
    // property.
    std::erase_if(m_animations, [&](const PropertyAnimation& a) {
        if (group && a.group.get() != group)
            return false;
        stopped.push_back(a.group);
        settled = settled || a.property != AnimatedProperty::BackgroundColor;
        return true;
    });
    if (settled)
        TapGuard::shared().settled(*this);
    if (interrupted)
        for (auto& g : stopped)
            Animator::shared().interrupted(g);
}

} // namespace ui
