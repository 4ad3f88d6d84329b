#pragma once

#include <functional>
#include <memory>

#include "platform/core/Clock.h"

namespace ui {

// One screen transition (a push, a pop, a presentation, a bar sliding away): the animations run
// on the run loop's clock with every touch held off, then the finish step runs exactly once.
// A controller that starts a new transition while one is running finishes the old one first,
// so stacks and appearance calls never interleave.
//   m_transition = Transition::start(animated, 0.35, [&] { slide(); }, [this] { settle(); });
// Main thread only. Not animated: the animations and the finish run before start returns.
// The owner keeps the handle until the transition ends: dropping it drops the finish step.
class Transition {
public:
    static constexpr core::Seconds kDuration = 0.35;

    static std::shared_ptr<Transition> start(bool animated, core::Seconds duration, const std::function<void()>& animations,
                                             std::function<void()> finish);
    // Runs the finish step now (a no-op once it ran); the views keep animating to where they end.
    void finishNow();
    bool isFinished() const { return !m_finish; }

private:
    std::function<void()> m_finish;
};

// Finishes a transition held in a slot (if any) and clears the slot.
void finishTransition(std::shared_ptr<Transition>& slot);

} // namespace ui
