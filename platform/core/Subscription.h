#pragma once

#include <functional>
#include <utility>

namespace core {

// The handle of one observation (a notification observer, an observable's observer, a signal
// subscriber). The observation ends when the handle is dropped or cancelled, so an object that
// keeps its handles as members stops observing when it dies.
//   core::Subscription s = user.isLogined.subscribe([](bool on) { refresh(on); });
//   s.cancel(); // or let it go out of scope
// Cancelling is safe from any thread and from inside the observation's own callback: a value
// already being delivered finishes, nothing is delivered after.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (auto c = std::exchange(m_cancel, nullptr))
            c();
    }
    // Lets the observation run until its signal completes (or its source dies) with no handle
    // left to end it; pair it with take / takeUntil.
    void detach() { m_cancel = nullptr; }
    bool isActive() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

} // namespace core
