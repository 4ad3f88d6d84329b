#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/JsonFwd.h"
#include "platform/net/HttpClient.h"

// One request manager per host role. Every request with parameters carries the seven common
// fields; completions run once, on the main thread, after the reply was parsed elsewhere.
//   LMHTTPManager::courseManager()->GET("detail.json", {{"courseId", id}}, LMEnvelopeHandler(...));
// Main thread. Parameters are a JSON object; null sends none (and no common fields).
class LMHTTPManager {
public:
    using Completion = net::Completion;

    static std::shared_ptr<LMHTTPManager> liveManager();
    static std::shared_ptr<LMHTTPManager> courseManager();
    static std::shared_ptr<LMHTTPManager> baseManager();
    static std::shared_ptr<LMHTTPManager> orderManager();

    std::shared_ptr<net::HttpOperation> GET(const std::string& path, const core::Json& parameters, Completion complete);
    // A "json" parameter is sent alone, with the common fields merged into its object.
    std::shared_ptr<net::HttpOperation> POST(const std::string& path, const core::Json& parameters, Completion complete);
    // GET or POST with a time-out of its own; the manager's stays as it is for every other request.
    std::shared_ptr<net::HttpOperation> send(const std::string& method, const std::string& path, const core::Json& parameters,
                                             core::Seconds timeout, Completion complete);

    core::Json commonParam();
    // The common fields for a device id: the live room's own client sends them too.
    static core::Json commonParamFor(const std::string& deviceId);
    // The common fields as JSON object members without the braces.
    std::string commonString();
    // The device identifier, worked out once per manager; nullopt when the device has none.
    std::optional<std::string> macaddress();

    const std::shared_ptr<net::HttpClient>& client() const { return m_client; }

private:
    static std::shared_ptr<LMHTTPManager> managerFor(int role);
    LMHTTPManager(const std::string& baseURL, std::vector<std::string> acceptableContentTypes);
    core::Json withCommonFields(const core::Json& parameters);

    std::shared_ptr<net::HttpClient> m_client;
    std::optional<std::string> m_macaddress;
};

// Unwraps the course API's envelope: callback(operation, reply["data"], reply["error"]), or the
// delivered reply with "网络不给力!" when the request failed.
using LMEnvelopeCallback = std::function<void(const std::shared_ptr<net::HttpOperation>& operation, const core::Json& data,
                                              const std::optional<std::string>& error)>;
net::Completion LMEnvelopeHandler(LMEnvelopeCallback callback);
