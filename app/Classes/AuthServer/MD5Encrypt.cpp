/*
 * Hashes text to its hexadecimal MD5 digest through the platform crypto helper.
 */
#include "app/Classes/AuthServer/MD5Encrypt.h"

#include "platform/core/Crypto.h"

std::string MD5Encrypt::encrypt(std::string_view text)
{
    return core::Crypto::md5Hex(text);
}
