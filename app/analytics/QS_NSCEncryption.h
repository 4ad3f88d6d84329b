#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// AES-128 (ECB, PKCS#7 padding) for the analytics uploads, and small helpers around it.
//   auto sealed = QS_NSCEncryption::encryptAES128Data(body, key);   // nullopt unless the key is 16 bytes
// A wrong key length is logged by its length only, never the key. Stateless; any thread.
class QS_NSCEncryption {
public:
    static std::optional<std::string> encryptAES128Data(std::string_view data, std::string_view key);
    static std::optional<std::string> decryptAES128Data(std::string_view data, std::string_view key);
    static std::string generateAES128Key();
    static std::string toHexString(std::string_view data);
    static int getIntValueFormChar(char16_t character);
};
