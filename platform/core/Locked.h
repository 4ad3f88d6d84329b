#pragma once

#include <mutex>
#include <utility>

namespace core {

// State that several threads share, reachable only with its lock held, so no field can be read
// or written unlocked by mistake.
//   core::Locked<std::vector<Cookie>> m_cookies;
//   m_cookies.with([&](std::vector<Cookie>& cookies) { cookies.push_back(std::move(cookie)); });
//   const auto level = state.with([](const State& s) { return s.minimum; });
// Any thread. Not re-entrant: the function handed to with() must not reach the same state again,
// so it never calls out to code that might (a sink, a delegate, a callback); it takes out what the
// call needs, and the call is made after with() returns. reset() runs T's reset() under the lock
// if T has one, else puts a fresh T in place and lets the old one go after the lock is released;
// so a ProcessLocal may hold a Locked.
template <class T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T value)
        : m_value(std::move(value))
    {
    }

    template <class F>
    decltype(auto) with(F&& fn)
    {
        std::lock_guard g(m_mutex);
        return std::forward<F>(fn)(m_value);
    }
    template <class F>
    decltype(auto) with(F&& fn) const
    {
        std::lock_guard g(m_mutex);
        return std::forward<F>(fn)(m_value);
    }

    T get() const
    {
        return with([](const T& value) { return value; });
    }
    void set(T value)
    {
        with([&](T& current) { std::swap(current, value); });
        // The old value dies here, unlocked.
    }
    void reset()
    {
        if constexpr (requires(T& value) { value.reset(); })
            with([](T& value) { value.reset(); });
        else
            set(T());
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

} // namespace core
