#pragma once

#include "platform/core/Value.h"
#include <map>
#include <memory>
#include <string>

#include "platform/core/Signal.h"
#include "platform/core/Subscription.h"

namespace core {

// What a notification carries besides its name. Objects travel as shared pointers inside.
using UserInfo = ValueMap;

struct Notification {
    std::string name;
    const void* sender = nullptr; // identity only, for filtering
    UserInfo userInfo;
};

// Named broadcasts inside the process: "updateCourse" after a sign-up, reachability changes.
//   m_lifetime += NotificationCenter::defaultCenter().addObserver("updateCourse", nullptr,
//                     core::guarded(weak, [this](const core::Notification&) { reload(); }));
//   NotificationCenter::defaultCenter().post("updateCourse");
// Thread-safe; a post is delivered on the posting thread, to the observers registered when it
// started. An observer may remove itself or others during a delivery, and post again. Dropping
// the returned handle ends the observation. A process reset drops every observer of the default
// centre.
class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();
    NotificationCenter();

    // Calls fn for each post named name (any name when empty) from sender (any sender when null).
    Subscription addObserver(std::string name, const void* sender, Callback fn);
    // Ends one observation now.
    void removeObserver(Subscription& observation) { observation.cancel(); }

    void post(std::string name, const void* sender = nullptr, UserInfo userInfo = {});
    void post(const Notification& notification);

    // The same filter as addObserver, as a signal; it never completes.
    Signal<Notification> signal(std::string name, const void* sender = nullptr) const;

    void removeAllObservers();

private:
    friend struct ProcessAccess;
    void reset() { removeAllObservers(); }

    std::shared_ptr<detail::Hub<Notification>> m_hub;
};

} // namespace core
