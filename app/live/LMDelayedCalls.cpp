#include "app/live/LMDelayedCalls.h"

#include <algorithm>

#include "platform/core/Guard.h"
#include "platform/core/RunLoop.h"

std::shared_ptr<core::Timer> LMDelayedCalls::after(core::Seconds delay, std::function<void()> fn)
{
    if (m_ended)
        return nullptr;
    std::erase_if(m_timers, [](const auto& t) { return !t->isValid(); });
    m_timers.push_back(core::Timer::schedule(delay, false, core::guarded(m_owner, [fn = std::move(fn)](core::Timer&) { fn(); })));
    return m_timers.back();
}

void LMDelayedCalls::cancelAll()
{
    for (auto& timer : m_timers)
        timer->invalidate();
    m_timers.clear();
}

void LMDelayedCalls::end()
{
    cancelAll();
    m_ended = true;
}
