#pragma once

#include <memory>
#include <string>

#include "platform/core/Signal.h"

// What the account screens ask of the delivery-address store and the study-coin account. Those
// areas install their own links when they are built; until then the default does nothing and
// shows a balance of 0.
//   LMAccountLinks::shared()->updateAddressItem();
// Main thread only. A process reset puts the default back.
class LMAccountLinks {
public:
    virtual ~LMAccountLinks() = default;

    static std::shared_ptr<LMAccountLinks> shared();
    // Null puts the default back.
    static void setShared(std::shared_ptr<LMAccountLinks> links);

    // Delivery addresses: reloaded when signed in, cleared when signed out.
    virtual void updateAddressItem() {}
    // The study-coin balance: the current value at once, then every change.
    virtual core::Signal<int> coin() { return core::Signal<int>::just(0); }
};
