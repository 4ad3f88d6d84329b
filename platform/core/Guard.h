#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace core {

namespace detail {
// Its argument, as an expression that depends on Args: the branch that hands the owner over is
// then checked only where it is taken (never for an owner of type void).
template <class... Args, class P>
P& dependent(P& p)
{
    return p;
}
} // namespace detail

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
    // Constrained and void, so a caller that asks whether the guard takes some arguments (a
    // std::function of another signature) gets "no" rather than an error from the body.
    return [owner = std::move(owner), fn = std::move(fn)](auto&&... args) mutable -> void
               requires std::is_invocable_v<F&, decltype(args)...> || std::is_invocable_v<F&, std::add_lvalue_reference_t<T>, decltype(args)...>
    {
        if (auto strong = owner.lock()) {
            if constexpr (std::is_invocable_v<F&, decltype(args)...>)
                fn(std::forward<decltype(args)>(args)...);
            else
                fn(*detail::dependent<decltype(args)...>(strong), std::forward<decltype(args)>(args)...);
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
