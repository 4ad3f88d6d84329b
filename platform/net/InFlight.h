#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace net::detail {

// The operations of one kind whose transfers run now, kept in a core::ProcessLocal. A process reset
// has each live one let go of itself (T::letGoAtReset, a hook T opens to this class by friendship):
// its completion will never come, so nothing may keep it alive waiting for one.
//   core::ProcessLocal<detail::InFlight<HttpOperation>>::get().add(weak);
// Thread-safe.
template <class T>
class InFlight {
public:
    void add(std::weak_ptr<T> op)
    {
        std::lock_guard g(m_mutex);
        std::erase_if(m_ops, [](const auto& w) { return w.expired(); });
        m_ops.push_back(std::move(op));
    }

    void reset()
    {
        std::vector<std::shared_ptr<T>> live;
        {
            std::lock_guard g(m_mutex);
            for (auto& w : m_ops)
                if (auto op = w.lock())
                    live.push_back(std::move(op));
            m_ops.clear();
        }
        for (auto& op : live)
            op->letGoAtReset();
    }

private:
    std::mutex m_mutex;
    std::vector<std::weak_ptr<T>> m_ops;
};

} // namespace net::detail
