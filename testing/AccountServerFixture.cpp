/*
 * Scripts and reads back GET routes on the account host of a loopback server that each test
 * starts; every path goes through accountPath first, so tests name only the part after it.
 */
#include "testing/AccountServerFixture.h"

namespace lmtest {

void AccountServerFixture::SetUp()
{
    Fresh::SetUp();
    // Started after the base set-up, once per test.
    server.start();
}

void AccountServerFixture::replyAccount(const std::string& path, const net::Json& body, const std::vector<std::string>& setCookies)
{
    server.reply("GET", "account", accountPath(path), accountReply(body, setCookies));
}

void AccountServerFixture::routeAccount(const std::string& path, lmdemo::Handler handler)
{
    server.route("GET", "account", accountPath(path), std::move(handler));
}

std::vector<lmdemo::RecordedRequest> AccountServerFixture::accountRequests(const std::string& path) const
{
    return server.requests("account", accountPath(path));
}

} // namespace lmtest
