/*
 * Serves the demo platform's account side on the loopback server: sign-in by mail and password
 * digest or by a one-use social token, checks of a session credential, and the user status that
 * the course host reads by cookie. start() registers the routes, and each successful sign-in goes
 * through startSession, which issues a fresh credential and cookie, stores the session and calls
 * the change callback. Sessions, social tokens and bound mobiles are shared by the handlers under
 * m_mutex. state() writes sessions and mobiles out as JSON, validState() checks such JSON
 * strictly, and restore() loads it back, keeping only sessions whose learner it finds.
 */
#include "demo/DemoAccountServer.h"

#include <algorithm>

#include <openssl/rand.h>

#include "platform/core/Crypto.h"
#include "platform/core/Json.h"

namespace lmdemo {

namespace {
// Sign-in refusals the client tells apart by "tpcode".
constexpr int kUnknownUser = 420;
constexpr int kWrongPassword = 460;
// Older sessions are forgotten first; the client then simply finds itself signed out.
constexpr size_t kMaxSessions = 64;

// Sixteen random bytes, hex-encoded to 32 characters; on a failure of RAND_bytes it returns empty,
// which startSession turns into tpcode 500.
std::string token()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    return core::Crypto::hex(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// What token() makes: 32 lower-case hex digits.
bool isToken(const net::Json& value)
{
    // A value that is not a string counts as empty text and so fails the length test.
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Exactly 11 ASCII digits: "12345678901" passes, while "+1234567890" fails on the '+'.
bool isMobile(const net::Json& value)
{
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    return text.size() == 11 && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string lower(std::string text)
{
    // The cast to unsigned char keeps tolower defined for bytes above 127; lowering both sides
    // makes the mail match case-insensitive.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Session cookies go to every host beside the account server's, so the course site sees them.
std::string cookieDomain(const std::string& accountHost)
{
    // "acc.demo.test" gives "demo.test", since that parent still has a dot; "acc.local" stays
    // "acc.local", since "local" has none; "localhost" has no dot and is returned as it is.
    const auto dot = accountHost.find('.');
    const std::string parent = dot == std::string::npos ? std::string() : accountHost.substr(dot + 1);
    return parent.find('.') == std::string::npos ? accountHost : parent;
}
} // namespace

std::string accountPath(const std::string& path)
{
    return "/login/acc/" + path;
}

Reply accountReply(const net::Json& body, const std::vector<std::string>& setCookies)
{
    Reply reply = Reply::json(body);
    // Each cookie becomes its own Set-Cookie header, in the order given.
    for (const auto& cookie : setCookies)
        reply.headers.emplace_back("Set-Cookie", cookie);
    return reply;
}

DemoAccountServer::DemoAccountServer(LoopbackServer& server, std::vector<DemoLearner> learners)
    : m_server(server)
    , m_learners(std::move(learners))
{
}

void DemoAccountServer::start()
{
    m_server.route("GET", "account", accountPath("login"), [this](const RecordedRequest& r) { return login(r); });
    // The launch check polls with the credential in "pc", then asks "co/cq" with it in "VELD-PC";
    // the background check asks "co/cq" alone.
    m_server.route("GET", "account", accountPath("poll"), [this](const RecordedRequest& r) { return check(r, "pc", false); });
    m_server.route("GET", "account", accountPath("co/cq"), [this](const RecordedRequest& r) { return check(r, "VELD-PC", true); });
    // The token handed out here is not stored, so nothing in this server checks it later.
    m_server.route("GET", "account", accountPath("rp"), [](const RecordedRequest&) { return accountReply({{"pci", token()}}); });
    m_server.route("GET", "course", "/api/user_status.jsonp", [this](const RecordedRequest& r) { return userStatus(r); });
}

Reply DemoAccountServer::login(const RecordedRequest& request)
{
    // The client signs in over https only; the digest must not travel in the clear.
    if (!request.secure)
        return accountReply({{"tpcode", kUnknownUser}});
    // A "tp" of "tpac" takes the social path before any username is read.
    if (request.param("tp") == "tpac")
        return socialLogin(request);
    const std::string mail = lower(request.param("username"));
    const auto learner = std::find_if(m_learners.begin(), m_learners.end(), [&](const DemoLearner& l) { return lower(l.mail) == mail; });
    // An empty mail is refused even if some learner's stored mail is empty.
    if (mail.empty() || learner == m_learners.end())
        return accountReply({{"tpcode", kUnknownUser}});
    // The client sends the MD5 hex of the password, so the stored plain password is hashed to
    // compare.
    if (request.param("password") != core::Crypto::md5Hex(learner->password))
        return accountReply({{"tpcode", kWrongPassword}});

    return startSession(*learner);
}

Reply DemoAccountServer::socialLogin(const RecordedRequest& request)
{
    {
        // Lookup and erase happen under one lock, so a token signs in once; a mismatched "acc"
        // refuses without using the token up.
        std::lock_guard g(m_mutex);
        auto it = m_socialTokens.find(request.param("access_token"));
        if (it == m_socialTokens.end() || it->second != request.param("acc") || m_learners.empty())
            return accountReply({{"tpcode", kUnknownUser}});
        m_socialTokens.erase(it);
    }
    // The social path signs in as the first learner whatever "acc" names; the empty check above
    // keeps front() valid.
    return startSession(m_learners.front());
}

std::string DemoAccountServer::socialToken(const std::string& acc)
{
    const std::string issued = token();
    std::lock_guard g(m_mutex);
    if (m_socialTokens.size() >= kMaxSessions)
        m_socialTokens.erase(m_socialTokens.begin());
    m_socialTokens[issued] = acc;
    return issued;
}

Reply DemoAccountServer::startSession(const DemoLearner& learner)
{
    // Two separate tokens: the credential travels in JSON and headers for check(), the cookie in
    // VELD_SESS for learnerOf().
    Session session{token(), token(), &learner};
    if (session.credential.empty() || session.cookie.empty())
        return accountReply({{"tpcode", 500}});
    {
        std::lock_guard g(m_mutex);
        // Sessions are appended, so erasing the first drops the oldest once 64 are held.
        if (m_sessions.size() >= kMaxSessions)
            m_sessions.erase(m_sessions.begin());
        m_sessions.push_back(session);
    }
    // The callback runs after the lock is released.
    if (m_changed)
        m_changed();
    return accountReply(sessionFields(session), sessionCookies(session));
}

Reply DemoAccountServer::check(const RecordedRequest& request, const std::string& credentialHeader, bool setsCookies)
{
    // A missing or unknown credential yields an empty object, with no "login" field.
    const auto session = byCredential(request.headers.get(credentialHeader));
    if (!session)
        return accountReply(net::Json::object());
    net::Json reply = sessionFields(*session);
    reply["login"] = true;
    // Only the co/cq route renews the cookies; the poll route answers with fields alone.
    return accountReply(reply, setsCookies ? sessionCookies(*session) : std::vector<std::string>{});
}

std::optional<DemoLearner> DemoAccountServer::learnerOf(const RecordedRequest& request) const
{
    const auto cookie = request.cookies.find("VELD_SESS");
    if (cookie == request.cookies.end() || cookie->second.empty())
        return std::nullopt;
    std::lock_guard g(m_mutex);
    for (const auto& s : m_sessions)
        if (s.cookie == cookie->second) {
            // A copy, so a bound mobile replaces the stored one only in the reply, not in
            // m_learners.
            DemoLearner learner = *s.learner;
            if (auto bound = m_boundMobiles.find(learner.id); bound != m_boundMobiles.end())
                learner.mobile = bound->second;
            return learner;
        }
    return std::nullopt;
}

bool DemoAccountServer::bindMobile(const RecordedRequest& request, const std::string& mobile)
{
    const auto learner = learnerOf(request);
    if (!learner)
        return false;
    {
        std::lock_guard g(m_mutex);
        // Keyed by learner id, so the mobile applies to every session of that learner and is
        // carried through state() and restore().
        m_boundMobiles[learner->id] = mobile;
    }
    if (m_changed)
        m_changed();
    return true;
}

net::Json DemoAccountServer::state() const
{
    std::lock_guard g(m_mutex);
    net::Json sessions = net::Json::array();
    for (const auto& s : m_sessions)
        sessions.push_back({{"credential", s.credential}, {"cookie", s.cookie}, {"learner", s.learner->id}});
    net::Json mobiles = net::Json::object();
    for (const auto& [id, mobile] : m_boundMobiles)
        mobiles[id] = mobile;
    return {{"sessions", std::move(sessions)}, {"mobiles", std::move(mobiles)}};
}

bool DemoAccountServer::validState(const net::Json& state) const
{
    auto known = [&](const net::Json& id) {
        return id.is_string() && std::any_of(m_learners.begin(), m_learners.end(), [&](const DemoLearner& l) { return l.id == id; });
    };
    const net::Json& sessions = core::at(state, "sessions");
    const net::Json& mobiles = core::at(state, "mobiles");
    // At most 64 sessions and at most one mobile per learner, matching what the server itself can
    // hold.
    if (!sessions.is_array() || sessions.size() > kMaxSessions || !mobiles.is_object() || mobiles.size() > m_learners.size())
        return false;
    for (const auto& s : sessions)
        if (!isToken(core::at(s, "credential")) || !isToken(core::at(s, "cookie")) || !known(core::at(s, "learner")))
            return false;
    for (const auto& [id, mobile] : mobiles.items())
        if (!known(id) || !isMobile(mobile))
            return false;
    return true;
}

void DemoAccountServer::restore(const net::Json& state)
{
    std::vector<Session> sessions;
    // The accessors here tolerate wrong types, so restore() does not reject malformed JSON;
    // sessions naming an unknown learner are silently dropped.
    for (const auto& s : core::asArray(core::at(state, "sessions"))) {
        const std::string id = core::asText(core::at(s, "learner"));
        auto learner = std::find_if(m_learners.begin(), m_learners.end(), [&](const DemoLearner& l) { return l.id == id; });
        if (learner != m_learners.end())
            sessions.push_back({core::asText(core::at(s, "credential")), core::asText(core::at(s, "cookie")), &*learner});
    }
    std::map<std::string, std::string> mobiles;
    for (const auto& [id, mobile] : core::asDict(core::at(state, "mobiles")).items())
        mobiles[id] = core::asText(mobile);
    // Both maps are built without the lock and swapped in together, so a handler sees the whole
    // old state or the whole new one.
    std::lock_guard g(m_mutex);
    m_sessions = std::move(sessions);
    m_boundMobiles = std::move(mobiles);
}

Reply DemoAccountServer::userStatus(const RecordedRequest& request)
{
    const auto session = learnerOf(request);
    if (!session)
        return Reply::json(net::Json::object());
    const DemoLearner& learner = *session;
    // The mobile here is the bound one when there is one, through learnerOf().
    return Reply::json({{"id", learner.id}, {"nickname", learner.nickname}, {"mobile", learner.mobile}, {"avatar", learner.avatar}});
}

// Returns a copy, so the caller can use it after the lock is released.
std::optional<DemoAccountServer::Session> DemoAccountServer::byCredential(const std::string& credential) const
{
    if (credential.empty())
        return std::nullopt;
    std::lock_guard g(m_mutex);
    for (const auto& session : m_sessions)
        if (session.credential == credential)
            return session;
    return std::nullopt;
}

net::Json DemoAccountServer::sessionFields(const Session& session)
{
    const DemoLearner& learner = *session.learner;
    return {{"VELD-PC", session.credential}, {"userid", learner.id},        {"username", learner.nickname},
            {"imageurl", learner.avatar},    {"imageurl_big", learner.avatar}, {"from", "kelvora"}};
}

std::vector<std::string> DemoAccountServer::sessionCookies(const Session& session) const
{
    // VELD_LOGIN carries the learner id beside the session cookie, with both scoped to the parent
    // domain that cookieDomain() picks.
    const std::string attributes = "; Domain=" + cookieDomain(m_server.host("account")) + "; Path=/";
    return {"VELD_SESS=" + session.cookie + attributes, "VELD_LOGIN=" + session.learner->id + attributes};
}

} // namespace lmdemo
