#pragma once

#include <memory>
#include <string>

// What the account screens ask of the delivery-address store. That area installs its own links
// when it is built; until then the default does nothing.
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
};
