#pragma once

#include <memory>
#include <vector>

#include "platform/core/Locked.h"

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
        m_ops.with([&](std::vector<std::weak_ptr<T>>& ops) {
            std::erase_if(ops, [](const auto& w) { return w.expired(); });
            ops.push_back(std::move(op));
        });
    }

    void reset()
    {
        std::vector<std::shared_ptr<T>> live;
        m_ops.with([&](std::vector<std::weak_ptr<T>>& ops) {
            for (auto& w : ops)
                if (auto op = w.lock())
                    live.push_back(std::move(op));
            ops.clear();
        });
        for (auto& op : live)
            op->letGoAtReset();
    }

private:
    core::Locked<std::vector<std::weak_ptr<T>>> m_ops;
};

} // namespace net::detail
