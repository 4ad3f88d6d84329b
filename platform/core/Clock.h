#pragma once

#include <atomic>
#include <memory>

namespace core {

// Seconds since the Unix epoch: the one unit of every timer, delay, animation and stored timestamp.
using Seconds = double;

// The source of time for the main run loop. Code never reads the system clock directly:
// it asks core::now(), so tests can swap in a VirtualClock and advance it by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Seconds now() const = 0;
    virtual bool isVirtual() const { return false; }
};

class RealClock final : public Clock {
public:
    Seconds now() const override;
};

// Time that moves only when RunLoop::advance() moves it, firing due timers on the way.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(Seconds start = 1'700'000'000.0) : m_now(start) {}
    Seconds now() const override { return m_now.load(); }
    bool isVirtual() const override { return true; }
    void set(Seconds t) { m_now.store(t); }

private:
    std::atomic<Seconds> m_now;
};

// The current time of the main run loop's clock.
Seconds now();

} // namespace core
