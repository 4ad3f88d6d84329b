#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace ui {

class View;

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

struct AnimationOptions {
    AnimationCurve curve = AnimationCurve::EaseInOut;
    // Without it, the animating views take no touches while the animation runs.
    bool allowUserInteraction = false;
    // No touch reaches any window while the animation runs (screen transitions ask for this).
    bool blocksAllTouches = false;
    bool beginFromCurrentState = true;
};

using AnimValue = std::variant<double, Point, Size, Rect, AffineTransform, Color>;
AnimValue interpolate(const AnimValue& from, const AnimValue& to, double t);
double applyCurve(AnimationCurve curve, double t);

// One animation block: its timing, what it animates and its completion. Internal to the
// animator and the views it animates.
class AnimationGroup {
public:
    core::Seconds begin = 0;
    core::Seconds duration = 0;
    AnimationOptions options;
    std::function<void(bool)> completion;
    uint64_t seq = 0;

    core::Seconds end() const { return begin + duration; }
    // The eased progress at a time: 0 before the start (a delay shows the old values), 1 after.
    double progress(core::Seconds now) const;
    bool isRunning(core::Seconds now) const { return !m_done && now < end(); }
    bool isDone() const { return m_done; }

private:
    friend class Animator;
    friend class View;
    int m_pending = 0;
    bool m_finished = true;
    bool m_done = false;
    std::vector<std::function<void(double)>> m_steppers;
    std::vector<std::weak_ptr<View>> m_views;
};

// Runs every view animation on the main run loop's clock: a Common-mode timer ticks at
// 60 Hz while anything animates and fires each block's end at its exact time, so tests
// advance a virtual clock and see end states and completions in order.
//   View::animate(0.3, [&] { v->setAlpha(0); }, [&](bool) { v->removeFromSuperview(); });
//   Animator::shared().animateValue(0.25, {}, 0.0, 100.0, [&](const AnimValue& v) { ... });
// Main thread only. Destroying a view drops its animations; completions still run.
class Animator {
public:
    static Animator& shared();

    // Opens a block: animatable setters called inside it animate. Blocks nest; the innermost wins.
    void run(core::Seconds duration, core::Seconds delay, AnimationOptions options, const std::function<void()>& animations,
             std::function<void(bool)> completion);
    // Calls setter with values from..to over the duration (and to at the end). Inside an open
    // block the block's timing is used instead and duration is ignored.
    void animateValue(core::Seconds duration, AnimationOptions options, AnimValue from, AnimValue to,
                      std::function<void(const AnimValue&)> setter, std::function<void(bool)> completion = {});
    // The innermost open block, or null.
    std::shared_ptr<AnimationGroup> current() const;
    void performWithoutAnimation(const std::function<void()>& fn);

    bool isAnimating() const { return !m_groups.empty(); }
    bool blocksAllTouches() const;
    size_t runningCount() const { return m_groups.size(); }

    // A property of a view changed inside an open block (views call this from their setters).
    void registerView(AnimationGroup& group, const std::shared_ptr<View>& view);
    // An animation of the group stopped before its end (replaced or removed).
    void interrupted(const std::shared_ptr<AnimationGroup>& group);

    void reset();

private:
    friend struct core::ProcessAccess;
    Animator();
    void start(const std::shared_ptr<AnimationGroup>& group);
    void schedule();
    void tick();
    void finish(const std::shared_ptr<AnimationGroup>& group);

    std::vector<std::shared_ptr<AnimationGroup>> m_open;   // blocks being built
    std::vector<std::shared_ptr<AnimationGroup>> m_groups; // running, in start order
    std::shared_ptr<core::Timer> m_timer;
    int m_suppressed = 0;
    uint64_t m_seq = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// A keyed animation of a layer property by key path ("transform.rotation.z",
// "transform.rotation", "transform.scale", "opacity"): from..to over duration, repeated.
// Added to a layer it is copied and stamped with its begin time.
class LayerAnimation {
public:
    std::string keyPath;
    double fromValue = 0;
    double toValue = 0;
    core::Seconds duration = 0.25;
    double repeatCount = 0; // 0: once; infinity or a huge count: forever
    bool autoreverses = false;
    core::Seconds beginTime = 0; // 0: when added
    bool removedOnCompletion = true;
    AnimationCurve curve = AnimationCurve::Linear;

    static std::shared_ptr<LayerAnimation> basic(std::string keyPath, double from, double to, core::Seconds duration,
                                                 double repeatCount = 0);
    core::Seconds totalDuration() const;
    bool isFinished(core::Seconds now) const;
    double valueAt(core::Seconds now) const;
};

} // namespace ui
