#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/JsonFwd.h"

namespace net {

// Replies keep member order, nulls and number-versus-text exactly as sent.
using Json = core::Json;

// Header fields in the order they were sent; names compare without case.
class Headers {
public:
    using Field = std::pair<std::string, std::string>;

    void add(std::string name, std::string value) { m_fields.emplace_back(std::move(name), std::move(value)); }
    // Replaces every field of that name.
    void set(const std::string& name, std::string value);
    void remove(const std::string& name);
    bool has(const std::string& name) const;
    // All values of a name joined by ", " (how a response reports a repeated field); "" when absent.
    std::string get(const std::string& name) const;
    std::vector<std::string> values(const std::string& name) const;
    const std::vector<Field>& fields() const { return m_fields; }
    bool empty() const { return m_fields.empty(); }

private:
    std::vector<Field> m_fields;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::string body;
    // Whole-exchange limit in seconds; 0 means none.
    core::Seconds timeout = 60;
    // Fails a transfer that moves no byte for this long; 0 means none. Downloads use this instead of timeout.
    core::Seconds idleTimeout = 0;
    bool followRedirects = true;
    // A longer reply body ends the transfer there: the body keeps its first this many bytes and
    // the exchange counts as done (a page shows its beginning). 0 means no limit.
    size_t maxBodyBytes = 0;
    // Sends the shared jar's cookies and stores the ones the server sets.
    bool handleCookies = true;
    // Header fields that carry credentials besides Authorization, Proxy-Authorization and Cookie.
    // None of them follows a redirect to another scheme, host or port.
    std::vector<std::string> credentialHeaders;

    bool isCredentialHeader(const std::string& name) const;

    static HttpRequest get(std::string url);
    // A POST whose body is the url-encoded form of params (a JSON object).
    static HttpRequest formPost(std::string url, const Json& params);
};

struct HttpResponse {
    long status = 0;
    Headers headers;
    std::string body;
    // The address that answered, after redirects.
    std::string url;

    // The media type of Content-Type, lower case, without parameters.
    std::string mimeType() const;
    // Content-Length, or -1 when the server did not say.
    int64_t expectedLength() const;
};

enum class ErrorCode {
    Cancelled,
    BadURL,
    UnsupportedURL, // a scheme other than http and https
    TimedOut,
    CannotConnect,
    ConnectionLost,
    SecureConnectionFailed,
    TooManyRedirects,
    BadStatus, // a status outside 200-299
    UnacceptableContentType,
    CannotParse,
    FileError,
    Other,
};

struct Error {
    ErrorCode code = ErrorCode::Other;
    std::string message;
    long status = 0;
};

struct HttpResult {
    HttpResponse response;
    std::optional<Error> error;
};

} // namespace net
