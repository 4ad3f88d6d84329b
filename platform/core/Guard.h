#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace core {

// Wraps a callback so it becomes a no-op once its owner is gone, and keeps the owner alive for
// the length of the call (the callback may drop the last outside reference to it).
// Every callback handed to the run loop, a timer, a request or a signal goes through this.
//   timer = Timer::schedule(1, true, core::guarded(weak_from_this(), [this](Timer&) { tick(); }));
template <class T, class F>
auto guarded(std::weak_ptr<T> owner, F fn)
{
    return [owner = std::move(owner), fn = std::move(fn)](auto&&... args) mutable {
        if (auto strong = owner.lock())
            fn(std::forward<decltype(args)>(args)...);
    };
}

template <class T, class F>
auto guarded(const std::shared_ptr<T>& owner, F fn)
{
    return guarded(std::weak_ptr<T>(owner), std::move(fn));
}

} // namespace core
