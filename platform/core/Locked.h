#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/core/Assert.h"

namespace core {

// State that several threads share, reachable only with its lock held, so no field can be read
// or written unlocked by mistake.
//   core::Locked<std::vector<Cookie>> m_cookies;
//   m_cookies.with([&](std::vector<Cookie>& cookies) { cookies.push_back(std::move(cookie)); });
//   const auto level = state.with([](const State& s) { return s.minimum; });
// Any thread. Not re-entrant (a debug build fails the check at once where a release build would
// deadlock): the function handed to with() must not reach the same state again,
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
        Held held(*this);
        return std::forward<F>(fn)(m_value);
    }
    template <class F>
    decltype(auto) with(F&& fn) const
    {
        Held held(*this);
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
    // The lock, held by one thread; a second with() from the holder fails loudly instead of
    // deadlocking.
    class Held {
    public:
        explicit Held(const Locked& locked)
            : m_locked(locked)
        {
            LM_VERIFY(m_locked.m_holder.load(std::memory_order_relaxed) != std::this_thread::get_id());
            m_locked.m_mutex.lock();
            m_locked.m_holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        ~Held()
        {
            m_locked.m_holder.store(std::thread::id(), std::memory_order_relaxed);
            m_locked.m_mutex.unlock();
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        const Locked& m_locked;
    };

    mutable std::mutex m_mutex;
    mutable std::atomic<std::thread::id> m_holder{};
    T m_value{};
};

} // namespace core
