/*
 * Builds version 4 UUIDs from 16 random bytes, printed as upper-case hex in 8-4-4-4-12 groups.
 */
#include "platform/core/Uuid.h"

#include <random>

#include <openssl/rand.h>

namespace core {

std::string Uuid::generate()
{
    unsigned char b[16];
    // If RAND_bytes fails, random_device is used instead, keeping the low byte of each draw.
    if (RAND_bytes(b, sizeof b) != 1) {
        std::random_device device;
        for (auto& byte : b)
            byte = static_cast<unsigned char>(device());
    }
    // These set the version nibble to 4 and the top variant bits to 10.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Dashes come before bytes 4, 6, 8 and 10, so 32 digits plus 4 dashes make 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
    }
    return out;
}

} // namespace core
