#pragma once

#include <memory>
#include <string>

#include "platform/core/Signal.h"

// What the account screens ask of the push channel and the study-coin account. Those areas
// install their own links when they are built; until then the default does nothing and shows a
// balance of 0.
//   LMAccountLinks::shared()->unbindUser(WUser::sharedInstance()->userID());
// Main thread only. A process reset puts the default back.
class LMAccountLinks {
public:
    virtual ~LMAccountLinks() = default;

    static std::shared_ptr<LMAccountLinks> shared();
    // Null puts the default back.
    static void setShared(std::shared_ptr<LMAccountLinks> links);

    // Push channel; an empty user id is ignored.
    virtual void bindUser(const std::string& userID) {}
    virtual void unbindUser(const std::string& userID) {}
    // Stops the course reminders.
    virtual void offPush() {}
    // The study-coin balance: the current value at once, then every change.
    virtual core::Signal<int> coin() { return core::Signal<int>::just(0); }
};
