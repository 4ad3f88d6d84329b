#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commerce/LMAddressCellItem.h"
#include "app/kit/WObject.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Observable.h"

// The learner's delivery addresses, loaded from the course site each launch and at every change
// of the signed-in learner; nothing is kept on the device. Screens observe the list and the
// default address, and send set-default and delete through it.
//   m_lifetime += LMAddressManager::sharedInstance()->defaultAddressItem.subscribe([](auto& item) { ... });
//   LMAddressManager::sharedInstance()->getAllAddressWithBlock([](auto& items) { ... });
// Main thread only. Requests are not serialised: of two overlapping loads the later reply wins.
// A load reply sent before the signed-in learner last changed (another learner, or signed out) is
// dropped, so one learner's addresses never become the next one's; a refresh of the same
// learner's sign-in keeps it.
class LMAddressManager : public WObject {
public:
    // Nullopt while signed out, before the first load, and after a reply without a list.
    using AddressItems = std::optional<std::vector<std::shared_ptr<LMAddressCellItem>>>;

    // Made on first use, which starts the first load; it follows every sign-in and sign-out itself.
    static std::shared_ptr<LMAddressManager> sharedInstance();

    // Every assignment is announced, an equal value included. The list is set before the default,
    // so an observer of the default already sees the new list.
    core::Observable<AddressItems> addressItems;
    core::Observable<std::shared_ptr<LMAddressCellItem>> defaultAddressItem;

    // Reloads when signed in; signed out, empties both properties without a request.
    void updateAddressItem();
    // Reloads whoever is signed in and reports the new list, or nullopt when the load failed.
    void getAllAddressWithBlock(std::function<void(const AddressItems&)> block);
    // Makes the item the default on the server; on success the flags of the listed records follow
    // and the item becomes the default address.
    void setDefaultAddress(const std::shared_ptr<LMAddressCellItem>& item, std::function<void(bool, const AddressItems&)> block);
    // Whether the server deleted it; the list is left for the caller to reload.
    void deleteAddress(const std::string& addressId, std::function<void(bool)> block);

    // The first listed record marked default, or null.
    std::shared_ptr<LMAddressCellItem> getDefaultAddress() const;
    std::shared_ptr<LMAddressCellItem> getAddressById(const std::string& addressId) const;

private:
    void init();
    void load(std::function<void(bool loaded)> done);
    // Counts a change when the signed-in learner ("" signed out) differs from the one last seen.
    bool noteLearner(); // true when the signed-in learner changed

    uint64_t m_signIn = 0;   // learner changes seen
    std::string m_learner;   // the learner last seen, "" signed out
    core::Lifetime m_lifetime;
};
