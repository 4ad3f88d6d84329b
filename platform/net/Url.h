#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/HttpTypes.h"

namespace net {

// The parts of an absolute http or https address that requests and cookies care about.
struct ParsedURL {
    std::string scheme; // lower case
    std::string host;   // lower case, without brackets for IPv6
    int port = 0;       // the scheme's default when none is written
    std::string path;   // "/" when empty
    std::string query;  // without "?"

    bool isSecure() const { return scheme == "https"; }
};

// nullopt for anything that is not an absolute http(s) address with a host.
std::optional<ParsedURL> parseURL(const std::string& url);

// Resolves ref against base as a browser would; an absolute ref stands alone. nullopt when
// the result is not an http(s) address.
std::optional<std::string> resolveURL(const std::string& base, const std::string& ref);

// ASCII letters in lower case (schemes, hosts, header and cookie names); other bytes as they are.
std::string asciiLowercase(std::string text);

// Percent-encodes all but the unreserved characters (letters, digits, "-._~").
std::string percentEncode(const std::string& text);

// "a=1&b=x%20y" from a JSON object: texts as they are, numbers and booleans by their JSON text
// (true as 1), null as the bare key, arrays as key[]=v, objects as key[sub]=v. Anything other
// than an object gives "".
std::string formEncode(const Json& params);

// Appends an encoded query to url with "?" or "&"; an empty query leaves url unchanged.
std::string appendQuery(const std::string& url, const std::string& query);

// Form and query decoding: "+" is a blank, a malformed escape stays as written.
std::string formDecode(std::string_view text);
// The decoded pairs of a query or form body, in order (repeated keys kept).
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query);

} // namespace net
