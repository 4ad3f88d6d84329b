#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/kit/WObject.h"
#include "platform/core/Observable.h"
#include "platform/core/Signal.h"

// The signed-in learner. Nothing is held in memory: every property is read from and written to
// user defaults on each access, so the account client's direct writes and this object agree.
// Signed in exactly when a user id is stored.
//   m_lifetime += WUser::sharedInstance()->isLoginedSignal().subscribe([](bool on) { ... });
//   m_lifetime += WUser::sharedInstance()->observeUserName().subscribe([](const std::string& name) { ... });
// Effects of signing in and out subscribe to isLoginedSignal(), never to the screens that sign.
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
    // The account client stores a new learner in silence; this tells the sign-in's observers, so
    // the effects of signing in (push binding, the addresses) follow at once.
    void didLogin();

    // The current flag at once, then only real changes, for each subscription on its own.
    core::Signal<bool> isLoginedSignal();

    // Observation of each property: the stored value at once, then the value after every change
    // made here (an unchanged value included). A silent write to the stored values tells nobody.
    core::Signal<bool> observeIsLogined();
    core::Signal<std::string> observeUserName();
    core::Signal<std::string> observeUserIcon();
    core::Signal<std::string> observeCellphone();

private:
    template <class T>
    core::Signal<T> observeStored(core::Observable<T> WUser::*property, T (WUser::*read)() const);
    void store(const char* defaultsKey, const std::optional<core::Json>& value);

    // The values last announced; a subscription first takes the stored value in silence.
    core::Observable<bool> m_isLogined{false};
    core::Observable<std::string> m_userName;
    core::Observable<std::string> m_userIcon;
    core::Observable<std::string> m_cellphone;
};
