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
    std::string b(bytes.substr(0, 16));
    b.resize(16, '\0');
    return b;
}

std::optional<std::string> aes128(bool encrypt, std::string_view data, std::string_view key, Crypto::Mode mode, std::string_view iv)
{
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
    std::string out(data.size() + 16, '\0');
    auto* op = reinterpret_cast<unsigned char*>(out.data());
    int n = 0, tail = 0;
    if (!EVP_CipherUpdate(ctx.get(), op, &n, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())))
        return std::nullopt;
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
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rbe"), std::fclose);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!file || !ctx || !EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr))
        return std::nullopt;
    std::string buffer(256 * 1024, '\0');
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
        if (!EVP_DigestUpdate(ctx.get(), buffer.data(), n))
            return std::nullopt;
    if (std::ferror(file.get()))
        return std::nullopt;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_DigestFinal_ex(ctx.get(), out, &length))
        return std::nullopt;
    return hex(std::string_view(reinterpret_cast<const char*>(out), length));
}

std::string Crypto::hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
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
