#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Digests and AES-128 on OpenSSL. Bytes travel as std::string.
//   Crypto::md5Hex("abc")                                   // "900150983cd24fb0d6963f7d28e17f72"
//   auto secret = Crypto::aes128Encrypt(text, key, Crypto::Mode::CBC, iv);
// AES uses PKCS7 padding. A key or IV that is not 16 bytes is cut or padded with zero bytes,
// as the client's callers have always passed texts of any length; a missing IV is all zeros.
// Stateless; safe from any thread.
class Crypto {
public:
    enum class Mode { ECB, CBC };

    static std::string md5(std::string_view data);
    static std::string sha1(std::string_view data);
    static std::string md5Hex(std::string_view data);
    static std::string sha1Hex(std::string_view data);
    // The MD5 of a file's bytes in lower-case hexadecimal, read in pieces (any size, constant memory);
    // nullopt when the file cannot be read.
    static std::optional<std::string> md5HexOfFile(const std::filesystem::path& path);
    // Lower-case hexadecimal of raw bytes.
    static std::string hex(std::string_view bytes);

    static std::optional<std::string> aes128Encrypt(std::string_view data, std::string_view key, Mode mode, std::string_view iv = {});
    // nullopt for a wrong key, damaged data or bad padding.
    static std::optional<std::string> aes128Decrypt(std::string_view data, std::string_view key, Mode mode, std::string_view iv = {});
};

} // namespace core
