#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace core {

// Wraps a callback so it becomes a no-op once its owner is gone, and keeps the owner alive for
// the length of the call (the callback may drop the last outside reference to it). A callback
// that does not take the call's arguments as they are is handed the owner first. A callback
// handed something it can stop (a timer) stops it once the owner is gone, so a repeating timer
// does not outlive its screen.
// The one guard for every callback handed to the run loop, a timer, a request, an animation or
// a signal that may outlive its owner:
//   timer = Timer::schedule(1, true, core::guarded(weak_from_this(), [this](Timer&) { tick(); }));
//   tap->addAction(core::guarded(weakCell, [](Cell& cell, GestureRecognizer&) { cell.flash(); }));
template <class T, class F>
auto guarded(std::weak_ptr<T> owner, F fn)
{
    return [owner = std::move(owner), fn = std::move(fn)](auto&&... args) mutable {
        if (auto strong = owner.lock()) {
            if constexpr (std::is_invocable_v<F&, decltype(args)...>)
                fn(std::forward<decltype(args)>(args)...);
            else
                fn(*strong, std::forward<decltype(args)>(args)...);
        } else if constexpr (sizeof...(args) == 1) {
            if constexpr (requires { (args.invalidate(), ...); })
                (args.invalidate(), ...);
        }
    };
}

template <class T, class F>
auto guarded(const std::shared_ptr<T>& owner, F fn)
{
    return guarded(std::weak_ptr<T>(owner), std::move(fn));
}

} // namespace core
