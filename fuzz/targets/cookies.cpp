// Set-Cookie values from any host, and the jar's stored form read back at launch.
// First line: the address the header came from; the rest: one Set-Cookie value per line.
#include <sstream>

#include "fuzz/support/FuzzProcess.h"
#include "platform/core/Json.h"
#include "platform/net/CookieStorage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lmfuzz::initProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto input = lmfuzz::text(data, size);
    auto [url, rest] = lmfuzz::splitFirstLine(input);
    std::vector<std::string> values;
    std::istringstream lines(rest);
    for (std::string line; std::getline(lines, line);) {
        values.push_back(line);
        net::CookieStorage::parseCookieDate(line);
        if (auto cookie = net::CookieStorage::parseSetCookie(line, url, 1700000000))
            net::Cookie::fromProperties(cookie->properties());
    }
    auto& jar = net::CookieStorage::shared();
    jar.deleteAllCookies();
    jar.setCookiesFromHeaders(values, url);
    jar.cookieHeaderForURL(url);

    if (auto stored = core::parseJson(input); stored && stored->is_array())
        for (const auto& properties : *stored)
            if (auto cookie = net::Cookie::fromProperties(properties))
                jar.setCookie(*cookie);
    jar.cookieHeaderForURL("https://course.example.test/a/b");
    return 0;
}
