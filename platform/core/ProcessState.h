#pragma once

#include <functional>

namespace core {

// Process-wide state (singletons, shared stores) registers a reset here, so one call gives
// each test a clean process. Resets run in reverse order of registration.
class ProcessState {
public:
    static void onReset(std::function<void()> reset);
    static void resetAll();
};

} // namespace core
