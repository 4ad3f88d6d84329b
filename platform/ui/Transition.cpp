#include "platform/ui/Transition.h"

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/ui/View.h"

namespace ui {

std::shared_ptr<Transition> Transition::start(bool animated, core::Seconds duration, const std::function<void()>& animations,
                                              std::function<void()> finish)
{
    auto t = std::make_shared<Transition>();
    t->m_finish = std::move(finish);
    if (!animated || duration <= 0) {
        View::performWithoutAnimation(animations);
        t->finishNow();
        return t;
    }
    AnimationOptions options;
    options.blocksAllTouches = true;
    // The animating views hold the completion: a strong handle here would keep them (and all
    // the finish step holds) alive in a cycle if the animation never ended.
    View::animate(duration, 0, options, animations, core::guarded(t, [raw = t.get()](bool) { raw->finishNow(); }));
    return t;
}

void Transition::finishNow()
{
    LM_ASSERT_MAIN();
    if (auto finish = std::move(m_finish)) {
        m_finish = nullptr;
        finish();
    }
}

void finishTransition(std::shared_ptr<Transition>& slot)
{
    if (auto t = std::move(slot))
        t->finishNow();
}

} // namespace ui
