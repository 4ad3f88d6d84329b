/*
 * Keeps the timers of one owner's delayed calls so that they can be cancelled together. after
 * schedules a one-shot timer that runs through core::guarded with the owner, cancelAll invalidates
 * every kept timer, and end cancels them all and blocks new ones.
 */
#include "app/live/LMDelayedCalls.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/RunLoop.h"

std::shared_ptr<core::Timer> LMDelayedCalls::after(core::Seconds delay, std::function<void()> fn)
{
    LM_ASSERT_MAIN();
    if (m_ended)
        return nullptr;
    // Invalid timers, whether fired or cancelled, are dropped first so that the list does not grow
    // without bound.
    std::erase_if(m_timers, [](const auto& t) { return !t->isValid(); });
    m_timers.push_back(core::Timer::schedule(delay, false, core::guarded(m_owner, [fn = std::move(fn)](core::Timer&) { fn(); })));
    return m_timers.back();
}

void LMDelayedCalls::cancelAll()
{
    LM_ASSERT_MAIN();
    for (auto& timer : m_timers)
        timer->invalidate();
    m_timers.clear();
}

void LMDelayedCalls::end()
{
    LM_ASSERT_MAIN();
    cancelAll();
    m_ended = true;
}
