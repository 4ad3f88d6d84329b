/*
 * Keeps the signed-in user's id, name, icon and phone only in user defaults, under keys that
 * differ from the observation keys. Each setter writes or removes its key, flushes, then announces
 * its observation key on m_announced. observe turns that stream into a per-key signal that
 * re-reads the stored value, and isLoginedSignal narrows the "isLogined" key to a boolean.
 * updateWithDictionary applies a sign-in reply, and logout clears all four values.
 */
#include "app/account/WUser.h"

#include <mutex>

#include "platform/core/ProcessState.h"
#include "platform/core/UserDefaults.h"

namespace {
constexpr const char* kUserID = "userid";
constexpr const char* kUserName = "username";
constexpr const char* kUserIcon = "localImg_big";
constexpr const char* kCellphone = "cellphone";

std::string stored(const char* key)
{
    return core::asText(core::UserDefaults::standard().objectForKey(key));
}
} // namespace

std::shared_ptr<WUser> WUser::sharedInstance()
{
    // One lazily created instance per process, shared by every caller.
    return core::ProcessLocal<core::LazyShared<WUser>>::get().get();
}

std::string WUser::userID() const { return stored(kUserID); }
std::string WUser::userName() const { return stored(kUserName); }
std::string WUser::userIcon() const { return stored(kUserIcon); }
std::string WUser::cellphone() const { return stored(kCellphone); }

bool WUser::isLogined() const
{
    return !userID().empty();
}

void WUser::store(const char* defaultsKey, const char* observationKey, const std::optional<core::Json>& value)
{
    auto& defaults = core::UserDefaults::standard();
    // A JSON null counts as absent, so passing an explicit null removes the key just as nullopt
    // does.
    if (value && !value->is_null())
        defaults.setObject(*value, defaultsKey);
    else
        defaults.removeObjectForKey(defaultsKey);
    defaults.synchronize();
    // Announced after the flush, so observers that re-read defaults see the new value.
    m_announced.sendNext(observationKey);
}

void WUser::setUserID(const std::optional<core::Json>& userID) { store(kUserID, "isLogined", userID); }

void WUser::setUserName(const std::optional<std::string>& name)
{
    store(kUserName, "userName", name ? std::optional<core::Json>(*name) : std::nullopt);
}

void WUser::setUserIcon(const std::optional<std::string>& icon)
{
    store(kUserIcon, "userIcon", icon ? std::optional<core::Json>(*icon) : std::nullopt);
}

void WUser::setCellphone(const std::optional<std::string>& phone)
{
    store(kCellphone, "cellphone", phone ? std::optional<core::Json>(*phone) : std::nullopt);
}

void WUser::updateWithDictionary(const core::Json& reply)
{
    WObject::updateWithDictionary(reply);
    // A key counts only when it renders as non-empty text, so an empty field in the reply leaves
    // the stored value untouched instead of clearing it.
    auto present = [&](const char* key) { return !core::asText(core::at(reply, key)).empty(); };
    if (present("nickname"))
        setUserName(core::asText(reply["nickname"]));
    if (present("mobile"))
        setCellphone(core::asText(reply["mobile"]));
    if (present("avatar"))
        setUserIcon(core::asText(reply["avatar"]) + "&w=100&h=100");
    // The id goes last, so observers of the sign-in see the other fields already stored.
    if (present("id"))
        setUserID(reply["id"]);
}

void WUser::logout()
{
    // Each setter flushes and announces on its own. isLogined turns false at the third call, while
    // the phone is still stored.
    setUserIcon(std::nullopt);
    setUserName(std::nullopt);
    setUserID(std::nullopt);
    setCellphone(std::nullopt);
    core::UserDefaults::standard().synchronize();
}

// An unknown key gives an empty string; observing it yields "" once and nothing after, since no
// setter announces that key.
std::string WUser::valueForObservationKey(const std::string& key) const
{
    if (key == "isLogined")
        return isLogined() ? "1" : "0";
    if (key == "userName")
        return userName();
    if (key == "userIcon")
        return userIcon();
    if (key == "cellphone")
        return cellphone();
    return {};
}

core::Signal<std::string> WUser::observe(const std::string& key)
{
    auto self = std::static_pointer_cast<WUser>(shared_from_this());
    // Each subscription first sends the current value, then listens for announcements of its key;
    // the returned subscription ends it. It holds self, so the object lives as long as anyone is
    // subscribed.
    return core::Signal<std::string>([self, key](core::Observer<std::string> down) {
        down.sendNext(self->valueForObservationKey(key));
        return self->m_announced.filter([key](const std::string& k) { return k == key; })
            .subscribe([self, key, down](const std::string&) { down.sendNext(self->valueForObservationKey(key)); });
    });
}

// Only "isLogined" announcements reach here. Setting the same id again sends "1" again, which
// distinct drops.
core::Signal<bool> WUser::isLoginedSignal()
{
    // distinct() keeps per-subscription state, so each subscriber gets the flag once and then changes.
    return observe("isLogined").map([](const std::string& v) { return v == "1"; }).distinct();
}
