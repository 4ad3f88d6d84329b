/*
 * Turns bytes into hexadecimal text through the platform crypto helper, and parses such text back
 * here, one byte per pair of digits.
 */
#include "app/Classes/AuthServer/Hex.h"

#include "platform/core/Crypto.h"

namespace Hex {

std::string hexString(std::string_view bytes)
{
    return core::Crypto::hex(bytes);
}

std::optional<std::string> dataFromHexString(std::string_view text)
{
    if (text.size() % 2)
        return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        // A bad pair ends parsing without an error: "0aG1" yields the single byte 0x0a, and
        // upper-case digits such as "0A" count as bad.
        if (high < 0 || low < 0)
            break;
        bytes += char(high * 16 + low);
    }
    return bytes;
}

} // namespace Hex
