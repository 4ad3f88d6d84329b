#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "demo/LoopbackServer.h"

namespace lmdemo {

// The account server keeps every path under "/login/acc/".
std::string accountPath(const std::string& path);
// An account-server reply: a JSON body with one Set-Cookie field per cookie.
Reply accountReply(const net::Json& body, const std::vector<std::string>& setCookies = {});

// A learner the demo account server knows.
struct DemoLearner {
    std::string mail;
    std::string password;
    std::string id;
    std::string nickname;
    std::string mobile;
    std::string avatar; // URL of the picture
};

// The account server and the course site's user status for a few learners, on a loopback server:
// mail sign-in over https ("login"), the launch check ("poll", then "co/cq" with the credential),
// the background check ("co/cq"), "rp", and "api/user_status.jsonp" on the course host, which
// knows the learner by the session cookie. Sessions last until restored elsewhere or pushed out by
// newer ones (state() and restore() carry them and the bound phones from one run to the next);
// sign-out is the client's own affair.
//   DemoAccountServer accounts(server, {learner});  accounts.start();
class DemoAccountServer {
public:
    DemoAccountServer(LoopbackServer& server, std::vector<DemoLearner> learners);
    // Adds the routes; the server must be running.
    void start();
    // The learner whose session cookie the request carries. Any thread.
    std::optional<DemoLearner> learnerOf(const RecordedRequest& request) const;
    // An access token for the first learner, as an outside platform's sign-in hands one back; the
    // token sign-in ("tp=tpac") takes it once, with the client's account name of that platform
    // ("acc"). Any thread.
    std::string socialToken(const std::string& acc);
    // Binds a phone number to the learner whose session the request carries; every later status
    // and sign-in of that learner names it. False when the request carries no session. Any thread.
    bool bindMobile(const RecordedRequest& request, const std::string& mobile);

    // Called after a session starts or a phone is bound, outside the lock. Set before start().
    void setOnChange(std::function<void()> changed) { m_changed = std::move(changed); }
    // The sessions and the bound phones, as the demo's world keeps them: secrets, never logged.
    net::Json state() const;
    // Whether a kept state has the shape state() gives: sessions of random tokens and known
    // learners, at most as many as are kept.
    bool validState(const net::Json& state) const;
    // Takes a state validState() accepted in place of the sessions and phones held.
    void restore(const net::Json& state);

private:
    struct Session {
        std::string credential; // "VELD-PC"
        std::string cookie;     // "VELD_SESS"
        const DemoLearner* learner = nullptr;
    };

    Reply login(const RecordedRequest& request);
    // The token sign-in with a token socialToken() issued.
    Reply socialLogin(const RecordedRequest& request);
    Reply startSession(const DemoLearner& learner);
    // A session check: the session named by the credential in that header, or an empty reply.
    Reply check(const RecordedRequest& request, const std::string& credentialHeader, bool setsCookies);
    Reply userStatus(const RecordedRequest& request);

    std::optional<Session> byCredential(const std::string& credential) const;
    // The stored fields the client keeps from a sign-in or session check.
    static net::Json sessionFields(const Session& session);
    std::vector<std::string> sessionCookies(const Session& session) const;

    LoopbackServer& m_server;
    const std::vector<DemoLearner> m_learners;
    mutable std::mutex m_mutex;
    std::vector<Session> m_sessions;
    std::map<std::string, std::string> m_socialTokens; // token -> acc
    std::map<std::string, std::string> m_boundMobiles;  // learner id -> the number bound last
    std::function<void()> m_changed;
};

} // namespace lmdemo
