#include "platform/core/Signal.h"

namespace core::detail {

void Hop::run(std::function<void()> task)
{
    {
        std::lock_guard g(m_mutex);
        m_tasks.push_back(std::move(task));
        if (std::exchange(m_scheduled, true))
            return; // a drain is already on its way and will take this task too
    }
    m_queue->async([self = shared_from_this()] { self->drain(); });
}

void Hop::drain()
{
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard g(m_mutex);
            if (m_tasks.empty()) {
                m_scheduled = false;
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        if (!m_cancelled)
            task();
    }
}

} // namespace core::detail
