#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/ProcessState.h"

namespace net::detail {

// The operations of one kind whose transfers run now. A process reset hands each live one to
// release, which stops it and drops what keeps it alive, since its completion will never come.
//   static auto* live = new InFlight<HttpOperation>([](HttpOperation& op) { op.m_keepAlive.reset(); });
//   live->add(self);
// Thread-safe. Made once per kind and never destroyed, like the resets it registers.
template <class T>
class InFlight {
public:
    explicit InFlight(std::function<void(T&)> release)
        : m_release(std::move(release))
    {
        core::ProcessState::onReset([this] { releaseAll(); });
    }

    void add(const std::shared_ptr<T>& op)
    {
        std::lock_guard g(m_mutex);
        std::erase_if(m_live, [](const auto& w) { return w.expired(); });
        m_live.push_back(op);
    }

private:
    void releaseAll()
    {
        std::vector<std::shared_ptr<T>> ops;
        {
            std::lock_guard g(m_mutex);
            for (auto& w : m_live)
                if (auto op = w.lock())
                    ops.push_back(std::move(op));
            m_live.clear();
        }
        for (auto& op : ops)
            m_release(*op);
    }

    std::function<void(T&)> m_release;
    std::mutex m_mutex;
    std::vector<std::weak_ptr<T>> m_live;
};

} // namespace net::detail
