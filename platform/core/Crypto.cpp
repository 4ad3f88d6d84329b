/*
 * Implements digests, hex and AES-128 over OpenSSL's EVP interface. AES runs through one helper
 * that fits key and IV to 16 bytes and does init, update and final on a fresh context. Md5Stream
 * keeps its context in a State whose ok flag records the first failure, after which updates do
 * nothing and finishHex answers empty.
 */
#include "platform/core/Crypto.h"

#include <climits>
#include <cstdio>
#include <memory>

#include <openssl/evp.h>

namespace core {

namespace {

std::string digest(const EVP_MD* md, std::string_view data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(data.data(), data.size(), out, &length, md, nullptr))
        return {};
    return std::string(reinterpret_cast<const char*>(out), length);
}

std::string block16(std::string_view bytes)
{
    // Longer texts are cut at 16 bytes, shorter ones filled with zero bytes: "abc" becomes abc
    // followed by 13 zero bytes.
    std::string b(bytes.substr(0, 16));
    b.resize(16, '\0');
    return b;
}

std::optional<std::string> aes128(bool encrypt, std::string_view data, std::string_view key, Crypto::Mode mode, std::string_view iv)
{
    // Keeps the input plus its padding within the int lengths the OpenSSL calls take.
    if (data.size() > INT_MAX - 32)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    const EVP_CIPHER* cipher = mode == Crypto::Mode::ECB ? EVP_aes_128_ecb() : EVP_aes_128_cbc();
    const std::string k = block16(key);
    const std::string v = block16(iv);
    const auto* kp = reinterpret_cast<const unsigned char*>(k.data());
    const auto* vp = mode == Crypto::Mode::ECB ? nullptr : reinterpret_cast<const unsigned char*>(v.data());
    if (!EVP_CipherInit_ex(ctx.get(), cipher, nullptr, kp, vp, encrypt ? 1 : 0))
        return std::nullopt;
    // Encrypting writes at most one block more than the input, as PKCS7 padding: 20 bytes give 32.
    std::string out(data.size() + 16, '\0');
    auto* op = reinterpret_cast<unsigned char*>(out.data());
    int n = 0, tail = 0;
    if (!EVP_CipherUpdate(ctx.get(), op, &n, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())))
        return std::nullopt;
    // Final writes the padded last block on encryption; on decryption it checks and strips the
    // padding, failing on a bad one.
    if (!EVP_CipherFinal_ex(ctx.get(), op + n, &tail))
        return std::nullopt;
    out.resize(size_t(n + tail));
    return out;
}

} // namespace

std::string Crypto::md5(std::string_view data) { return digest(EVP_md5(), data); }
std::string Crypto::sha1(std::string_view data) { return digest(EVP_sha1(), data); }
std::string Crypto::md5Hex(std::string_view data) { return hex(md5(data)); }
std::string Crypto::sha1Hex(std::string_view data) { return hex(sha1(data)); }

std::optional<std::string> Crypto::md5HexOfFile(const std::filesystem::path& path)
{
    Md5Stream md5;
    if (!md5.updateFromFile(path))
        return std::nullopt;
    std::string hex = md5.finishHex();
    // finishHex answers empty when the digest failed, which becomes nullopt here.
    if (hex.empty())
        return std::nullopt;
    return hex;
}

struct Md5Stream::State {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
    bool ok = false;
    // ok is false when the context could not be allocated or initialised, which makes update and
    // finishHex do nothing.
    void restart() { ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr); }
};

Md5Stream::Md5Stream()
    : m_state(std::make_unique<State>())
{
    m_state->restart();
}

Md5Stream::~Md5Stream() = default;

void Md5Stream::update(std::string_view data)
{
    if (m_state->ok && !data.empty())
        m_state->ok = EVP_DigestUpdate(m_state->ctx.get(), data.data(), data.size());
}

bool Md5Stream::updateFromFile(const std::filesystem::path& path, int64_t bytes)
{
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rbe"), std::fclose);
    if (!file)
        return false;
    std::string buffer(256 * 1024, '\0');
    int64_t left = bytes;
    // A negative count reads to end of file. Otherwise it stops after exactly that many bytes,
    // reading at most one buffer each time.
    while (bytes < 0 || left > 0) {
        const size_t want = bytes < 0 ? buffer.size() : size_t(std::min<int64_t>(left, int64_t(buffer.size())));
        const size_t n = std::fread(buffer.data(), 1, want, file.get());
        if (n == 0)
            break;
        update(std::string_view(buffer.data(), n));
        left -= int64_t(n);
    }
    // A file shorter than the count leaves left above zero and fails: asking 100 bytes of a
    // 60-byte file feeds 60 and returns false.
    return !std::ferror(file.get()) && (bytes < 0 || left == 0);
}

std::string Md5Stream::finishHex()
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = m_state->ok && EVP_DigestFinal_ex(m_state->ctx.get(), out, &length);
    // Restarts even after a failure, so the stream can take a new message.
    m_state->restart();
    return ok ? Crypto::hex(std::string_view(reinterpret_cast<const char*>(out), length)) : std::string();
}

std::string Crypto::hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // High nibble first: byte 0xAB becomes 'a' then 'b'.
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> Crypto::aes128Encrypt(std::string_view data, std::string_view key, Mode mode, std::string_view iv)
{
    return aes128(true, data, key, mode, iv);
}

std::optional<std::string> Crypto::aes128Decrypt(std::string_view data, std::string_view key, Mode mode, std::string_view iv)
{
    return aes128(false, data, key, mode, iv);
}

} // namespace core
