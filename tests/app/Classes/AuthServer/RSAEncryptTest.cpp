/*
 * Tests RSA encryption of a login string against a freshly generated key, the PEM block built from
 * a bare public key, and the hex and MD5 helpers those steps use. `hexPublicKey` turns the key's
 * public half into hex DER, which is the form the encrypter takes. `decrypt` undoes the encryption
 * with the private half so each test can check the full round trip. Bad key text and text too long
 * for the key are expected to give an empty result rather than a cipher.
 */
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "app/Classes/AuthServer/Hex.h"
#include "app/Classes/AuthServer/MD5Encrypt.h"
#include "app/Classes/AuthServer/RSAEncrypt.h"

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The public half as the server hands it out: hexadecimal DER.
std::string hexPublicKey(EVP_PKEY* key)
{
    // `i2d_PUBKEY` allocates the buffer itself when handed a null pointer and returns its length,
    // so the bytes are copied out before `OPENSSL_free` releases them.
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key, &der);
    std::string bytes(reinterpret_cast<char*>(der), size_t(length));
    OPENSSL_free(der);
    return Hex::hexString(bytes);
}

// Gives nullopt when decryption fails, so a cipher made with other padding or another key shows up
// as a mismatch instead of garbage text.
std::optional<std::string> decrypt(EVP_PKEY* key, const std::string& cipher)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY_decrypt_init(ctx.get());
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
    // An RSA plaintext is never longer than its ciphertext, so the cipher's size is enough room;
    // the call then shrinks `length` to the real size.
    std::string plain(cipher.size(), '\0');
    size_t length = plain.size();
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, in, cipher.size()) <= 0)
        return std::nullopt;
    plain.resize(length);
    return plain;
}

TEST(RSAEncryptTest, EncryptsForTheHolderOfTheServersKey)
{
    Key key(EVP_RSA_gen(1024), EVP_PKEY_free);
    ASSERT_TRUE(key);
    const std::string text = "username=a%40b.test&password=" + MD5Encrypt::encrypt("secret");

    const auto cipher = RSAEncrypt::encryptText_withHexPublicKey(text, hexPublicKey(key.get()));

    ASSERT_TRUE(cipher);
    // A 1024-bit modulus gives 1024 / 8 = 128 bytes of cipher, whatever the length of the text.
    EXPECT_EQ(cipher->size(), 128u);
    EXPECT_EQ(decrypt(key.get(), *cipher), text);
    EXPECT_FALSE(RSAEncrypt::encryptText_withHexPublicKey(text, "abc")) << "odd length";
    EXPECT_FALSE(RSAEncrypt::encryptText_withHexPublicKey(text, "00112233")) << "no key";
    // PKCS#1 v1.5 padding takes 11 bytes, so a 128-byte key holds at most 117 bytes of text and
    // 200 cannot fit.
    EXPECT_FALSE(RSAEncrypt::encryptText_withHexPublicKey(std::string(200, 'x'), hexPublicKey(key.get()))) << "too long for the key";
}

TEST(RSAEncryptTest, PublicKeyBlockHasLinesOf76)
{
    const std::string body(76, 'A'), rest(24, 'B');
    // The CRLF at 40 must be dropped and the body cut again at 76, giving one line of 76 'A' and
    // one of 24 'B'.
    EXPECT_EQ(RSAEncrypt::formatPublicKey(body.substr(0, 40) + "\r\n" + body.substr(40) + rest),
              "-----BEGIN PUBLIC KEY-----\n" + body + "\n" + rest + "\n-----END PUBLIC KEY-----");
}

TEST(HexTest, ReadsLowerCasePairsUntilTheFirstOtherCharacter)
{
    EXPECT_EQ(Hex::hexString(std::string("\x00\x7f\xff", 3)), "007fff");
    EXPECT_EQ(Hex::dataFromHexString("007fff"), std::string("\x00\x7f\xff", 3));
    // Decoding stops at "FF" because only lower-case pairs are read, so just the first two bytes
    // come back.
    EXPECT_EQ(Hex::dataFromHexString("0a0bFF0c"), std::string("\x0a\x0b"));
    EXPECT_EQ(Hex::dataFromHexString(""), std::string());
    // An odd count of digits leaves half a byte, so the whole decode fails instead of returning
    // the bytes read so far.
    EXPECT_FALSE(Hex::dataFromHexString("0a0"));
    EXPECT_EQ(MD5Encrypt::encrypt("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

} // namespace
