#pragma once

#include <string>
#include <string_view>

// The MD5 digest the account server expects in place of a password.
//   MD5Encrypt::encrypt("abc")   // "900150983cd24fb0d6963f7d28e17f72"
class MD5Encrypt {
public:
    // 32 lower-case hexadecimal digits of the MD5 of text's UTF-8 bytes.
    static std::string encrypt(std::string_view text);
};
