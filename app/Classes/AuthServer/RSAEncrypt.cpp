/*
 * Encrypts text under an RSA public key through OpenSSL's EVP interface with PKCS#1 v1.5 padding
 * and returns the raw cipher bytes. A hexadecimal DER key is decoded and base64-encoded first, so
 * both entry points share one path through formatPublicKey and PEM_read_bio_PUBKEY. Any failure
 * along the way yields nullopt.
 */
#include "app/Classes/AuthServer/RSAEncrypt.h"

#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "app/Classes/AuthServer/Hex.h"
#include "platform/core/Base64.h"

std::optional<std::string> RSAEncrypt::encryptText_withHexPublicKey(std::string_view text, std::string_view hexKey)
{
    const auto der = Hex::dataFromHexString(hexKey);
    // Only odd-length text fails here; other bad digits shorten the DER instead.
    if (!der)
        return std::nullopt;
    return encryptText_withBase64PublicKey(text, core::Base64::encode(*der));
}

std::optional<std::string> RSAEncrypt::encryptText_withBase64PublicKey(std::string_view text, std::string_view base64Key)
{
    // Read from memory: a key file on disk would be shared by concurrent callers and could be left behind.
    const std::string pem = formatPublicKey(base64Key);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), BIO_free);
    if (!bio)
        return std::nullopt;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // A readable key of any type other than RSA is refused.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    size_t length = 0;
    // Called with a null output, this only reports the buffer size; the second call writes the
    // cipher.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &length, in, text.size()) <= 0)
        return std::nullopt;
    std::string cipher(length, '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &length, in, text.size()) <= 0)
        return std::nullopt;
    // The second call may report fewer bytes than the first.
    cipher.resize(length);
    return cipher;
}

std::string RSAEncrypt::formatPublicKey(std::string_view base64Key)
{
    std::string body;
    for (char c : base64Key)
        if (c != '\r' && c != '\n')
            body += c;
    std::string pem = "-----BEGIN PUBLIC KEY-----\n";
    // Writes lines of 76 characters with no newline after the last one, which the footer supplies;
    // for example, a 100-character body gives lines of 76 and 24.
    for (size_t i = 0; i < body.size(); i += 76) {
        pem += body.substr(i, 76);
        if (i + 76 < body.size())
            pem += '\n';
    }
    return pem + "\n-----END PUBLIC KEY-----";
}
