/*
 * Keeps the signed-in user's id, name, icon and phone in the standard user defaults and reads them
 * back on every access. Each setter writes and synchronises the defaults, then pushes the stored
 * value into an observable. The observe functions seed those observables from the defaults before
 * subscribing. updateWithDictionary applies a server reply with the id last.
 */
#include "app/Classes/Session/WUser.h"

#include "platform/core/ProcessState.h"
#include "platform/core/UserDefaults.h"

namespace {
constexpr const char* kUserID = "userid";
constexpr const char* kUserName = "username";
constexpr const char* kUserIcon = "localImg_big";
constexpr const char* kCellphone = "cellphone";

std::string stored(const char* key)
{
    // A missing key reads as an empty text, which isLogined treats as signed out.
    return core::asText(core::UserDefaults::standard().objectForKey(key));
}
} // namespace

std::shared_ptr<WUser> WUser::sharedInstance()
{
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

void WUser::store(const char* defaultsKey, const std::optional<core::Json>& value)
{
    auto& defaults = core::UserDefaults::standard();
    // A missing value and a JSON null both remove the key rather than storing null.
    if (value && !value->is_null())
        defaults.setObject(*value, defaultsKey);
    else
        defaults.removeObjectForKey(defaultsKey);
    defaults.synchronize();
}

void WUser::setUserID(const std::optional<core::Json>& userID)
{
    store(kUserID, userID);
    // The flag is recomputed from the stored id, so an id stored as an empty text also counts as
    // signed out.
    m_isLogined.set(isLogined());
}

void WUser::setUserName(const std::optional<std::string>& name)
{
    store(kUserName, name ? std::optional<core::Json>(*name) : std::nullopt);
    m_userName.set(userName());
}

void WUser::setUserIcon(const std::optional<std::string>& icon)
{
    store(kUserIcon, icon ? std::optional<core::Json>(*icon) : std::nullopt);
    m_userIcon.set(userIcon());
}

void WUser::setCellphone(const std::optional<std::string>& phone)
{
    store(kCellphone, phone ? std::optional<core::Json>(*phone) : std::nullopt);
    m_cellphone.set(cellphone());
}

void WUser::updateWithDictionary(const core::Json& reply)
{
    WObject::updateWithDictionary(reply);
    // A key counts only when its text is non-empty, so an empty nickname leaves the stored name as
    // it is.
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
    setUserIcon(std::nullopt);
    setUserName(std::nullopt);
    // Observers of the sign-in flag see it drop before the cellphone is cleared.
    setUserID(std::nullopt);
    setCellphone(std::nullopt);
    core::UserDefaults::standard().synchronize();
}

void WUser::didLogin()
{
    // Recomputes the flag from the defaults without writing them, so a sign-in stored by other
    // code reaches observers.
    m_isLogined.set(isLogined());
}

template <class T>
core::Signal<T> WUser::observeStored(core::Observable<T> WUser::*property, T (WUser::*read)() const)
{
    auto self = std::static_pointer_cast<WUser>(shared_from_this());
    return core::Signal<T>([self, property, read](core::Observer<T> down) {
        // The account client writes the stored values directly, so a new observer starts from them.
        (self.get()->*property).set((self.get()->*read)(), core::Notify::Never);
        return (self.get()->*property).subscribe(std::move(down));
    });
}

core::Signal<bool> WUser::observeIsLogined() { return observeStored(&WUser::m_isLogined, &WUser::isLogined); }
core::Signal<std::string> WUser::observeUserName() { return observeStored(&WUser::m_userName, &WUser::userName); }
core::Signal<std::string> WUser::observeUserIcon() { return observeStored(&WUser::m_userIcon, &WUser::userIcon); }
core::Signal<std::string> WUser::observeCellphone() { return observeStored(&WUser::m_cellphone, &WUser::cellphone); }

core::Signal<bool> WUser::isLoginedSignal()
{
    // distinct() keeps per-subscription state, so each subscriber gets the flag once and then changes.
    return observeIsLogined().distinct();
}
