#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// An MD5 fed in pieces, for data that arrives or is read a part at a time.
//   Md5Stream md5;  md5.update(part1);  md5.update(part2);  auto hex = md5.finishHex();
// One thread at a time; after finishHex() it starts over.
class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;

    void update(std::string_view data);
    // Feeds the first bytes of a file (all of it for -1); false when they cannot all be read.
    bool updateFromFile(const std::filesystem::path& path, int64_t bytes = -1);
    // Lower-case hexadecimal of everything fed since the start; "" when the digest failed.
    std::string finishHex();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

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
