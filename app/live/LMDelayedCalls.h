#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Clock.h"

namespace core {
class Timer;
}

// The delayed calls of one screen and its parts: each runs after its delay while its owner
// lives, unless cancelled first; once ended, none is made any more. Main thread.
//   calls.after(1, [this] { heartBeat(); });  ...  calls.end();
class LMDelayedCalls {
public:
    // owner: the screen; a call runs only while it lives, and keeps it alive for the call.
    explicit LMDelayedCalls(std::weak_ptr<void> owner) : m_owner(std::move(owner)) {}
    ~LMDelayedCalls() { cancelAll(); }
    LMDelayedCalls(const LMDelayedCalls&) = delete;
    LMDelayedCalls& operator=(const LMDelayedCalls&) = delete;

    // Null once ended.
    std::shared_ptr<core::Timer> after(core::Seconds delay, std::function<void()> fn);
    void cancelAll();
    // Cancels every call and refuses new ones: the screen is being torn down.
    void end();
    bool ended() const { return m_ended; }

private:
    std::weak_ptr<void> m_owner;
    std::vector<std::shared_ptr<core::Timer>> m_timers;
    bool m_ended = false;
};
