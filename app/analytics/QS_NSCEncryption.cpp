#include "app/analytics/QS_NSCEncryption.h"

#include <openssl/rand.h>

#include "platform/core/Crypto.h"
#include "platform/core/Log.h"

namespace {

bool validKey(std::string_view key)
{
    if (key.size() == 16)
        return true;
    core::log(core::LogLevel::Warning, "invalid key length for AES128: " + std::to_string(key.size()) + " bytes");
    return false;
}

} // namespace

std::optional<std::string> QS_NSCEncryption::encryptAES128Data(std::string_view data, std::string_view key)
{
    if (!validKey(key))
        return std::nullopt;
    return core::Crypto::aes128Encrypt(data, key, core::Crypto::Mode::ECB);
}

std::optional<std::string> QS_NSCEncryption::decryptAES128Data(std::string_view data, std::string_view key)
{
    if (!validKey(key))
        return std::nullopt;
    return core::Crypto::aes128Decrypt(data, key, core::Crypto::Mode::ECB);
}

std::string QS_NSCEncryption::generateAES128Key()
{
    std::string key(16, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(key.size())) != 1)
        return {};
    return key;
}

std::string QS_NSCEncryption::toHexString(std::string_view data)
{
    return core::Crypto::hex(data);
}

int QS_NSCEncryption::getIntValueFormChar(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return 0;
}
