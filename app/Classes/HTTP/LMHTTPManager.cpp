/*
 * Builds one shared request manager per host role and sends every request through it with the
 * common device fields added. managerFor looks the role up in a fixed table and builds the client
 * lazily from a settings root plus a path. It keeps the result in process-local state, so the
 * first call after a reset reads the current settings. GET, POST and send pass parameters through
 * withCommonFields, which reads the cached device address through macaddress(); POST rewrites a
 * "json" text parameter instead. LMEnvelopeHandler turns a caller's callback into a client
 * completion, splitting the reply envelope into its data and an error text.
 */
#include "app/Classes/HTTP/LMHTTPManager.h"

#include <array>
#include <cstdio>

#include "app/Classes/Settings/LMAppVersion.h"
#include "app/Classes/Settings/LMSettings.h"
#include "platform/core/Assert.h"
#include "platform/core/Device.h"
#include "platform/core/ProcessState.h"

namespace {

// The enumerators index both the roleInfo table and Managers::byRole, and RoleCount sizes them, so
// a new role needs a row at the same position.
enum Role { Live, Course, Base, Order, RoleCount };

// Each host role's manager: its root, the path under it, the reply types it takes.
struct RoleInfo {
    LMHostRoot (LMSettings::*root)() const;
    const char* path;
    std::vector<std::string> acceptableContentTypes;
};
const RoleInfo& roleInfo(Role role)
{
    // Built on first use and shared by every caller. Course and Base share a root but differ in
    // path and reply types, and Order reuses Course's path on another root.
    static const RoleInfo roles[RoleCount] = {
        {&LMSettings::liveRoot, "", {"application/json", "text/plain"}},
        {&LMSettings::courseSiteRoot, "/course/app", {"application/json", "text/plain", "text/html"}},
        {&LMSettings::courseSiteRoot, "", {"text/html", "text/json", "text/plain", "application/json"}},
        {&LMSettings::orderDevRoot, "/course/app", {"text/html", "text/json", "text/plain", "application/json"}},
    };
    return roles[role];
}

// Made once per process; a process reset drops them so new settings take hold.
struct Managers {
    std::array<core::LazyShared<LMHTTPManager>, RoleCount> byRole;

    // Only later lookups build new managers; holders of an earlier shared_ptr keep the old one
    // alive and unchanged.
    void reset()
    {
        for (auto& m : byRole)
            m.reset();
    }
};

} // namespace

LMHTTPManager::LMHTTPManager(const std::string& baseURL, std::vector<std::string> acceptableContentTypes)
    : m_client(net::HttpClient::create(baseURL))
{
    m_client->setAcceptableContentTypes(std::move(acceptableContentTypes));
}

std::shared_ptr<LMHTTPManager> LMHTTPManager::managerFor(int role)
{
    return core::ProcessLocal<Managers>::get().byRole[role].get([role] {
        const RoleInfo& info = roleInfo(static_cast<Role>(role));
        // new rather than make_shared, because the constructor is private.
        return std::shared_ptr<LMHTTPManager>(new LMHTTPManager((LMSettings::shared().*info.root)().url() + info.path, info.acceptableContentTypes));
    });
}

std::shared_ptr<LMHTTPManager> LMHTTPManager::liveManager() { return managerFor(Live); }
std::shared_ptr<LMHTTPManager> LMHTTPManager::courseManager() { return managerFor(Course); }
std::shared_ptr<LMHTTPManager> LMHTTPManager::baseManager() { return managerFor(Base); }
std::shared_ptr<LMHTTPManager> LMHTTPManager::orderManager() { return managerFor(Order); }

std::optional<std::string> LMHTTPManager::macaddress()
{
    LM_ASSERT_MAIN();
    // Only a found address is kept: a failed lookup is tried again on the next request.
    if (!m_macaddress) {
        // A fixed interface name: nullopt when it has no link-layer address, and the error line is
        // printed on each failed try.
        m_macaddress = core::Device::linkLayerAddress("en0");
        if (!m_macaddress)
            std::fputs("Error: if_nametoindex error/n", stderr);
    }
    return m_macaddress;
}

core::Json LMHTTPManager::commonParam()
{
    LM_ASSERT_MAIN();
    // A missing address becomes an empty id, so the common fields are still all present.
    return commonParamFor(macaddress().value_or(""));
}

core::Json LMHTTPManager::commonParamFor(const std::string& deviceId)
{
    return core::Json{{"client", "iphone"}, {"keyfrom", appKeyFrom()}, {"imei", deviceId},
                      {"model", core::Device::model()}, {"vendor", "iPhone"}, {"mid", appVersion()}, {"deviceid", deviceId}};
}

std::string LMHTTPManager::commonString()
{
    LM_ASSERT_MAIN();
    // Written out by the JSON library so no value can break the text.
    std::string members;
    const core::Json common = commonParam();
    for (const auto& [key, value] : common.items())
        members += (members.empty() ? "" : ", ") + core::Json(key).dump() + ":" + value.dump();
    return members;
}

core::Json LMHTTPManager::withCommonFields(const core::Json& parameters)
{
    if (parameters.is_null())
        return nullptr;
    // A non-null value that is not an object, such as an array or a number, is dropped, and only
    // the common fields are sent.
    core::Json merged = parameters.is_object() ? parameters : core::Json::object();
    const core::Json common = commonParam();
    // Common fields overwrite caller keys of the same name, e.g. a caller's "client":"ipad" goes
    // out as "iphone".
    for (const auto& [key, value] : common.items())
        merged[key] = value;
    return merged;
}

std::shared_ptr<net::HttpOperation> LMHTTPManager::GET(const std::string& path, const core::Json& parameters, Completion complete)
{
    LM_ASSERT_MAIN();
    return m_client->GET(path, withCommonFields(parameters), std::move(complete));
}

std::shared_ptr<net::HttpOperation> LMHTTPManager::POST(const std::string& path, const core::Json& parameters, Completion complete)
{
    LM_ASSERT_MAIN();
    if (parameters.is_object() && parameters.contains("json")) {
        // Merge into the caller's object (common fields win) instead of splicing texts.
        const std::string text = core::asText(parameters["json"]);
        auto object = core::parseJson(text);
        std::string json = text;
        // Text that does not parse, or parses to something other than an object, is sent
        // unchanged, without common fields.
        if (object && object->is_object()) {
            const core::Json common = commonParam();
            for (const auto& [key, value] : common.items())
                (*object)[key] = value;
            json = core::toJsonText(*object);
        }
        // The re-serialised text goes back under "json" as the only parameter; no common fields
        // are added beside it.
        return m_client->POST(path, core::Json{{"json", json}}, std::move(complete));
    }
    return m_client->POST(path, withCommonFields(parameters), std::move(complete));
}

std::shared_ptr<net::HttpOperation> LMHTTPManager::send(const std::string& method, const std::string& path,
                                                       const core::Json& parameters, core::Seconds timeout, Completion complete)
{
    LM_ASSERT_MAIN();
    const core::Json merged = withCommonFields(parameters);
    auto request = m_client->makeRequest(method, path, merged);
    // On this fallback the arguments go to the client's own send, so the time-out given here is
    // not applied.
    if (!request)
        return m_client->send(method, path, merged, std::move(complete)); // refused by the client's own check
    request->timeout = timeout;
    auto op = m_client->HTTPRequestOperationWithRequest(std::move(*request), std::move(complete));
    m_client->operationQueue()->addOperation(op);
    return op;
}

namespace {

// The text of an envelope's "error": a text or number as it is; of an object, its message member;
// of an array, the first item that has a text. One level deep: a reply cannot make this recurse.
std::string errorText(const core::Json& error, bool nested = false)
{
    // Keys are tried in this order and the first non-empty string wins, e.g.
    // {"msg":"","message":"bad"} gives "bad"; non-string members are skipped.
    if (error.is_object()) {
        for (const char* key : {"msg", "message", "reason", "info", "text", "description", "error"})
            if (const auto& member = core::at(error, key); member.is_string() && !member.get_ref<const std::string&>().empty())
                return member.get<std::string>();
        return {};
    }
    if (error.is_array()) {
        for (const auto& item : error)
            if (auto text = nested ? core::asText(item) : errorText(item, true); !text.empty())
                return text;
        return {};
    }
    return core::asText(error);
}

} // namespace

net::Completion LMEnvelopeHandler(LMEnvelopeCallback callback)
{
    return [callback = std::move(callback)](const std::shared_ptr<net::HttpOperation>& op, const std::optional<core::Json>& reply,
                                            const std::optional<net::Error>& error) {
        if (!callback)
            return;
        // A transport error wins over any reply: the callback gets the whole reply, or a default
        // Json when there is none, in place of its "data".
        if (error) {
            callback(op, reply.value_or(core::Json()), std::string("网络不给力!"));
            return;
        }
        const core::Json& r = reply ? *reply : core::asDict(core::Json());
        const core::Json& err = core::at(r, "error");
        // A missing or null "error" means success, e.g. {"data":{...}} reaches the callback as
        // (data, nullopt).
        if (err.is_null())
            return callback(op, core::at(r, "data"), std::nullopt);
        // A string or number error keeps its own text even when that is empty; only an object or
        // array falls back to "请求失败".
        std::string text = errorText(err);
        // A present error always says something, even when the server's has no text to show.
        if (text.empty() && (err.is_object() || err.is_array()))
            text = "请求失败";
        callback(op, core::at(r, "data"), std::move(text));
    };
}
