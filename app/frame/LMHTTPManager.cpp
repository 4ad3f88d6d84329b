/*
 * Gives the app four HTTP clients, one per server root read from the settings; each is made on
 * first use and kept until a process reset. It also adds the common device fields to each GET and
 * POST it sends. GET and POST merge those fields into the caller's parameters, while a POST
 * carrying a "json" member gets them merged into that member's JSON text instead.
 * LMEnvelopeHandler turns a raw completion into one that passes on the reply's "data" member,
 * together with either the reply's "error" as text or a fixed network message.
 */
#include "app/frame/LMHTTPManager.h"

#include <cstdio>
#include <mutex>

#include "app/frame/LMSettings.h"
#include "platform/core/Bundle.h"
#include "platform/core/Device.h"
#include "platform/core/ProcessState.h"

namespace {

std::string appVersion()
{
    return core::asText(core::Bundle::main().infoValue("CFBundleShortVersionString"));
}

// Managers are made once per process; a process reset drops them so new settings take hold.
std::shared_ptr<LMHTTPManager> shared(std::shared_ptr<LMHTTPManager>& slot, const std::function<std::shared_ptr<LMHTTPManager>()>& make)
{
    static std::mutex lock;
    static std::once_flag hook;
    static std::vector<std::shared_ptr<LMHTTPManager>*> slots;
    std::lock_guard g(lock);
    // The reset hook is installed once, on the first call; it empties every recorded slot under
    // the same lock, so the next call of that accessor builds a manager from the settings then in
    // force.
    std::call_once(hook, [] {
        core::ProcessState::onReset([] {
            std::lock_guard g(lock);
            for (auto* s : slots)
                s->reset();
        });
    });
    // The slot is filled under the lock, so two threads calling at once share one manager.
    if (!slot) {
        slot = make();
        slots.push_back(&slot);
    }
    return slot;
}

} // namespace

LMHTTPManager::LMHTTPManager(const std::string& baseURL, std::vector<std::string> acceptableContentTypes)
    : m_client(net::HttpClient::create(baseURL))
{
    m_client->setAcceptableContentTypes(std::move(acceptableContentTypes));
}

std::shared_ptr<LMHTTPManager> LMHTTPManager::liveManager()
{
    // Each accessor keeps its own static slot; only the root, the "/course/app" suffix and the
    // accepted content types differ.
    static std::shared_ptr<LMHTTPManager> m;
    return shared(m, [] {
        return std::shared_ptr<LMHTTPManager>(new LMHTTPManager(LMSettings::shared().text("liveRoot"), {"application/json", "text/plain"}));
    });
}

std::shared_ptr<LMHTTPManager> LMHTTPManager::courseManager()
{
    static std::shared_ptr<LMHTTPManager> m;
    return shared(m, [] {
        return std::shared_ptr<LMHTTPManager>(new LMHTTPManager(LMSettings::shared().text("courseSiteRoot") + "/course/app",
                                                                {"application/json", "text/plain", "text/html"}));
    });
}

std::shared_ptr<LMHTTPManager> LMHTTPManager::baseManager()
{
    static std::shared_ptr<LMHTTPManager> m;
    return shared(m, [] {
        return std::shared_ptr<LMHTTPManager>(new LMHTTPManager(LMSettings::shared().text("courseSiteRoot"),
                                                                {"text/html", "text/json", "text/plain", "application/json"}));
    });
}

std::shared_ptr<LMHTTPManager> LMHTTPManager::orderManager()
{
    static std::shared_ptr<LMHTTPManager> m;
    return shared(m, [] {
        return std::shared_ptr<LMHTTPManager>(new LMHTTPManager(LMSettings::shared().text("orderDevRoot") + "/course/app",
                                                                {"text/html", "text/json", "text/plain", "application/json"}));
    });
}

std::optional<std::string> LMHTTPManager::macaddress()
{
    // The address is looked up once and cached, a failed lookup included, so en0 is not queried
    // again.
    if (!m_macaddress) {
        auto address = core::Device::linkLayerAddress("en0");
        if (!address)
            std::fputs("Error: if_nametoindex error/n", stderr);
        m_macaddress = address;
    }
    return *m_macaddress;
}

core::Json LMHTTPManager::commonParam()
{
    const std::string version = appVersion();
    // Without an address the imei and deviceid fields are sent empty; the app version fills both
    // keyfrom, as "course.<version>.ios", and mid.
    const std::string id = macaddress().value_or("");
    return core::Json{{"client", "iphone"}, {"keyfrom", "course." + version + ".ios"}, {"imei", id},
                      {"model", core::Device::model()}, {"vendor", "iPhone"}, {"mid", version}, {"deviceid", id}};
}

std::string LMHTTPManager::commonString()
{
    // Written out by the JSON library so no value can break the text.
    std::string members;
    const core::Json common = commonParam();
    // Gives the members without braces, joined by ", ", each written as key:value with both sides
    // dumped as JSON, e.g. "client":"iphone".
    for (const auto& [key, value] : common.items())
        members += (members.empty() ? "" : ", ") + core::Json(key).dump() + ":" + value.dump();
    return members;
}

core::Json LMHTTPManager::withCommonFields(const core::Json& parameters)
{
    // Null parameters stay null, so such a request gets no common fields; any other non-object,
    // such as an array, is replaced by an object holding only the common fields.
    if (parameters.is_null())
        return nullptr;
    core::Json merged = parameters.is_object() ? parameters : core::Json::object();
    const core::Json common = commonParam();
    // Common fields overwrite caller keys of the same name.
    for (const auto& [key, value] : common.items())
        merged[key] = value;
    return merged;
}

std::shared_ptr<net::HttpOperation> LMHTTPManager::GET(const std::string& path, const core::Json& parameters, Completion complete)
{
    return m_client->GET(path, withCommonFields(parameters), std::move(complete));
}

std::shared_ptr<net::HttpOperation> LMHTTPManager::POST(const std::string& path, const core::Json& parameters, Completion complete)
{
    // Taken only when the parameters are an object with a "json" member; its text is parsed, and
    // when it parses to an object the common fields are set in it and it is written back,
    // otherwise it is sent unchanged.
    if (parameters.is_object() && parameters.contains("json")) {
        // Merge into the caller's object (common fields win) instead of splicing texts.
        const std::string text = core::asText(parameters["json"]);
        auto object = core::parseJson(text);
        std::string json = text;
        if (object && object->is_object()) {
            const core::Json common = commonParam();
            for (const auto& [key, value] : common.items())
                (*object)[key] = value;
            json = core::toJsonText(*object);
        }
        // Only "json" is posted here; any other members of the caller's parameters are dropped.
        return m_client->POST(path, core::Json{{"json", json}}, std::move(complete));
    }
    return m_client->POST(path, withCommonFields(parameters), std::move(complete));
}

net::Completion LMEnvelopeHandler(LMEnvelopeCallback callback)
{
    return [callback = std::move(callback)](const std::shared_ptr<net::HttpOperation>& op, const std::optional<core::Json>& reply,
                                            const std::optional<net::Error>& error) {
        if (!callback)
            return;
        // A transport error wins: the callback gets whatever reply there is, or an empty JSON,
        // with the fixed message as error.
        if (error) {
            callback(op, reply.value_or(core::Json()), std::string("网络不给力!"));
            return;
        }
        const core::Json& r = reply ? *reply : core::asDict(core::Json());
        const core::Json& err = core::at(r, "error");
        // Otherwise the callback gets the reply's "data" member, and the "error" member as text
        // when it is not null; a missing reply is read as an empty object.
        callback(op, core::at(r, "data"), err.is_null() ? std::nullopt : std::optional<std::string>(core::asText(err)));
    };
}
