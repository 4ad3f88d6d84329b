#include "app/commerce/LMAddressManager.h"

#include "app/Classes/Session/WUser.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/ProcessState.h"

namespace {

// The site's "success" as an integer: what set-default and delete accept when not 0.
int successOf(const std::optional<core::Json>& reply) { return reply ? core::asInt(core::at(*reply, "success")) : 0; }

} // namespace

std::shared_ptr<LMAddressManager> LMAddressManager::sharedInstance()
{
    return core::ProcessLocal<core::LazyShared<LMAddressManager>, core::DependsOn<core::LazyShared<WUser>>>::get().get([] {
        auto manager = std::make_shared<LMAddressManager>();
        manager->init();
        return manager;
    });
}

void LMAddressManager::init()
{
    auto weak = weakSelf<LMAddressManager>();
    // The flag at once loads the first list; a sign-in or sign-out after reloads or empties it. The
    // user status refresh after a sign-in announces the flag again: only another learner counts.
    m_lifetime += WUser::sharedInstance()->isLoginedSignal().subscribe(core::guarded(weak, [this](bool) {
        if (noteLearner())
            updateAddressItem();
    }));
}

bool LMAddressManager::noteLearner()
{
    auto user = WUser::sharedInstance();
    std::string learner = user->isLogined() ? user->userID() : std::string();
    if (learner == m_learner)
        return false;
    m_learner = std::move(learner);
    ++m_signIn;
    return true;
}

void LMAddressManager::updateAddressItem()
{
    LM_ASSERT_MAIN();
    if (!WUser::sharedInstance()->isLogined()) {
        addressItems.set(std::nullopt);
        defaultAddressItem.set(nullptr);
        return;
    }
    load(nullptr);
}

void LMAddressManager::getAllAddressWithBlock(std::function<void(const AddressItems&)> block)
{
    LM_ASSERT_MAIN();
    load([this, block = std::move(block)](bool loaded) {
        if (block)
            block(loaded ? addressItems.get() : std::nullopt);
    });
}

void LMAddressManager::load(std::function<void(bool)> done)
{
    auto weak = weakSelf<LMAddressManager>();
    // The account client stores a sign-in without a word: the request itself tells of the learner.
    noteLearner();
    const uint64_t signIn = m_signIn;
    const std::string user = WUser::sharedInstance()->userID();
    LMHTTPManager::baseManager()->GET(
        "/user/address/getUserAllAddress.json", nullptr,
        core::guarded(weak, [this, signIn, user, done = std::move(done)](auto&, const std::optional<core::Json>& reply, auto&) {
            // Sent for a learner since replaced or signed out: it is nobody's list now.
            noteLearner();
            const bool current = signIn == m_signIn && user == WUser::sharedInstance()->userID();
            // Exactly 1: the list service answers other values for a session it does not know.
            const bool loaded = current && reply && core::asInt(core::at(*reply, "success")) == 1;
            if (loaded) {
                AddressItems items;
                if (auto models = WObject::arrayWithDicionaryArray<LMAddressCellItem>(core::at(*reply, "result")))
                    items = std::move(*models);
                addressItems.set(std::move(items));
                defaultAddressItem.set(getDefaultAddress());
            }
            if (done)
                done(loaded);
        }));
}

void LMAddressManager::setDefaultAddress(const std::shared_ptr<LMAddressCellItem>& item, std::function<void(bool, const AddressItems&)> block)
{
    LM_ASSERT_MAIN();
    if (!item) {
        if (block)
            block(false, std::nullopt);
        return;
    }
    const std::string info = LMAddressCellItem::addressInfo({{"address", item->address},
                                                             {"area", item->area},
                                                             {"city", item->city},
                                                             {"id", item->addressId},
                                                             {"mobile", item->mobile},
                                                             {"name", item->name},
                                                             {"province", item->province}});
    auto weak = weakSelf<LMAddressManager>();
    std::weak_ptr<LMAddressCellItem> chosen = item;
    LMHTTPManager::baseManager()->GET(
        "user/address/updateUserAddress.json", {{"addressInfo", info}, {"setDefault", "true"}},
        core::guarded(weak, [this, chosen, block = std::move(block)](auto&, const std::optional<core::Json>& reply, auto& error) {
            if (error || successOf(reply) == 0) {
                if (block)
                    block(false, std::nullopt);
                return;
            }
            const auto picked = chosen.lock();
            if (const auto& items = addressItems.get())
                for (const auto& listed : *items)
                    listed->isDefault.set(listed == picked);
            // The sign-up form sends the default address: it must be the one just chosen, not
            // the one of the last load whose flag is now off.
            if (picked && picked->isDefault.get())
                defaultAddressItem.set(picked);
            if (block)
                block(true, addressItems.get());
        }));
}

void LMAddressManager::deleteAddress(const std::string& addressId, std::function<void(bool)> block)
{
    LM_ASSERT_MAIN();
    auto weak = weakSelf<LMAddressManager>();
    LMHTTPManager::baseManager()->GET("user/address/deleteUserAddress.json", {{"addressId", addressId}},
                                      core::guarded(weak, [block = std::move(block)](auto&, const std::optional<core::Json>& reply, auto& error) {
                                          if (block)
                                              block(!error && successOf(reply) != 0);
                                      }));
}

std::shared_ptr<LMAddressCellItem> LMAddressManager::getDefaultAddress() const
{
    LM_ASSERT_MAIN();
    if (const auto& items = addressItems.get())
        for (const auto& item : *items)
            if (item->isDefault.get())
                return item;
    return nullptr;
}

std::shared_ptr<LMAddressCellItem> LMAddressManager::getAddressById(const std::string& addressId) const
{
    LM_ASSERT_MAIN();
    if (const auto& items = addressItems.get())
        for (const auto& item : *items)
            if (item->addressId == addressId)
                return item;
    return nullptr;
}
