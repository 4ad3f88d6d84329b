#pragma once

#include <memory>
#include <string>

// What the account screens ask of the push channel. That area installs its own links when it is
// built; until then the default does nothing.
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
};
