#pragma once

#include <string>
#include <vector>

#include "testing/Fresh.h"
#include "demo/DemoAccountServer.h"
#include "demo/LoopbackServer.h"

namespace lmtest {

// A fresh test with the account server on the loopback platform. Its paths under "/login/acc/"
// ("login", "poll", "rp", "co/cq", ...) are scripted per test, with the cookies the server sets.
//   replyAccount("login", {{"VELD-PC", "pc1"}, {"userid", 7}}, {"VELD_SESS=s1; Path=/"});
//   EXPECT_TRUE(accountRequests("login").at(0).secure);
class AccountServerFixture : public Fresh {
protected:
    void SetUp() override;

    static std::string accountPath(const std::string& path) { return lmdemo::accountPath(path); }
    // A JSON reply with one Set-Cookie field per cookie.
    static lmdemo::Reply accountReply(const net::Json& body, const std::vector<std::string>& setCookies = {})
    {
        return lmdemo::accountReply(body, setCookies);
    }
    // GET /login/acc/<path> answers accountReply(body, setCookies).
    void replyAccount(const std::string& path, const net::Json& body, const std::vector<std::string>& setCookies = {});
    // GET /login/acc/<path> answers what handler makes of each request.
    void routeAccount(const std::string& path, lmdemo::Handler handler);
    std::vector<lmdemo::RecordedRequest> accountRequests(const std::string& path) const;

    lmdemo::LoopbackServer server;
};

} // namespace lmtest
