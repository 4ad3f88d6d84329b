#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/kit/WObject.h"
#include "platform/core/Signal.h"

// The signed-in learner. Nothing is held in memory: every property is read from and written to
// user defaults on each access, so the account client's direct writes and this object agree.
// Signed in exactly when a user id is stored.
//   m_lifetime += WUser::sharedInstance()->isLoginedSignal().subscribe([](bool on) { ... });
// Main thread for the setters and observers; the stored values may be written from anywhere.
class WUser : public WObject {
public:
    static std::shared_ptr<WUser> sharedInstance();

    std::string userID() const;
    // Text or number as the reply gave it; nullopt removes the key.
    void setUserID(const std::optional<core::Json>& userID);
    std::string userName() const;
    void setUserName(const std::optional<std::string>& name);
    std::string userIcon() const;
    void setUserIcon(const std::optional<std::string>& icon);
    std::string cellphone() const;
    void setCellphone(const std::optional<std::string>& phone);
    bool isLogined() const;

    void updateWithDictionary(const core::Json& reply) override;
    void logout();

    // The current flag at once, then only real changes, for each subscription on its own.
    core::Signal<bool> isLoginedSignal();

    // Key-value observation: the current value at once, then the value after every announced
    // change of that key (an unchanged value included). Keys: "isLogined" (its value "1" or "0"),
    // "userName", "userIcon", "cellphone".
    core::Signal<std::string> observe(const std::string& key);

private:
    std::string valueForObservationKey(const std::string& key) const;
    void store(const char* defaultsKey, const char* observationKey, const std::optional<core::Json>& value);

    core::Subject<std::string> m_announced; // observation keys, after each change
};
