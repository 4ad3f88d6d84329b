/*
 * Wraps OpenSSL's block encoder and decoder. encode feeds the input in pieces. decode checks the
 * text itself first, then trims the zero bytes the block decoder leaves for padding.
 */
#include "platform/core/Base64.h"

#include <climits>

#include <openssl/evp.h>

namespace core {

std::string Base64::encode(std::string_view bytes)
{
    std::string out;
    // EVP_EncodeBlock takes an int length, so long inputs go in whole groups of three.
    constexpr size_t chunk = 3 * (1 << 20);
    for (size_t pos = 0; pos < bytes.size(); pos += chunk) {
        const auto piece = bytes.substr(pos, chunk);
        // Four characters per started group of three bytes, plus one for the NUL the encoder
        // writes: 4 bytes give 4 * 2 + 1 = 9.
        std::string encoded(4 * ((piece.size() + 2) / 3) + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                      reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
        encoded.resize(size_t(n));
        out += encoded;
    }
    return out;
}

std::optional<std::string> Base64::decode(std::string_view text)
{
    if (text.size() % 4 != 0 || text.size() > INT_MAX)
        return std::nullopt;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        // '=' is accepted only in the last two places, and any character after one fails, so
        // "ab=c" is rejected.
        if (c == '=' && i + 2 >= text.size()) {
            ++padding;
        } else if (!alphabet || padding > 0) {
            return std::nullopt;
        }
    }
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts padded places as bytes, so they are taken off: "YQ==" decodes to 3
    // and is trimmed to 1.
    out.resize(size_t(n) - padding);
    return out;
}

} // namespace core
