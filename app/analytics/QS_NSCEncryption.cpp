/*
 * Encrypts and decrypts with AES-128 in ECB mode, and encrypts with the RSA public key from a
 * server certificate. The AES calls check the key length, then pass the work to the platform
 * crypto layer. The RSA path reads the certificate text stored by setServerCertificate, parses it
 * as PEM or DER, and takes its RSA public key. It then encrypts the input block by block, so
 * setServerCertificate must have stored a readable certificate before encryptRSAData can succeed.
 * Key generation draws 16 random bytes from OpenSSL, and two small helpers convert bytes to hex
 * and one hex digit to its value.
 */
#include "app/analytics/QS_NSCEncryption.h"

#include <limits>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "platform/core/Crypto.h"
#include "platform/core/Log.h"
#include "platform/core/ProcessState.h"

namespace {

// Only a 16-byte key passes, since that is the AES-128 key size; a 32-byte key, for example, is
// rejected with a warning that gives only its length.
bool validKey(std::string_view key)
{
    if (key.size() == 16)
        return true;
    core::log(core::LogLevel::Warning, "invalid key length for AES128: " + std::to_string(key.size()) + " bytes");
    return false;
}

// The one slot that setServerCertificate writes and createPublicKey reads.
core::LockedValue<std::string>& serverCertificate()
{
    return core::ProcessLocal<core::LockedValue<std::string>>::get();
}

std::unique_ptr<X509, decltype(&X509_free)> readCertificate(const std::string& text)
{
    std::unique_ptr<X509, decltype(&X509_free)> none(nullptr, X509_free);
    // BIO_new_mem_buf takes an int length, so empty text and text longer than INT_MAX are refused
    // here; the int cast on the next line relies on this check.
    if (text.empty() || text.size() > size_t(std::numeric_limits<int>::max()))
        return none;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), int(text.size())), BIO_free);
    if (!bio)
        return none;
    // Text containing a PEM armour marker is parsed as PEM, and anything else as DER. Either
    // parser yields null on bad input, which the caller sees as an empty pointer.
    X509* certificate = text.find("-----BEGIN") != std::string::npos ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)
                                                                      : d2i_X509_bio(bio.get(), nullptr);
    return {certificate, X509_free};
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
    // RAND_bytes reports success only as 1. Any other result gives an empty string, which validKey
    // rejects because a real key is always 16 bytes.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(key.size())) != 1)
        return {};
    return key;
}

std::string QS_NSCEncryption::toHexString(std::string_view data)
{
    return core::Crypto::hex(data);
}

// Maps one hex digit in either case to 0–15; for example, u'b' gives 11. Every other character
// gives 0, the same as u'0'.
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

void QS_NSCEncryption::setServerCertificate(std::string certificate)
{
    serverCertificate().set(std::move(certificate));
}

std::shared_ptr<EVP_PKEY> QS_NSCEncryption::createPublicKey()
{
    const auto certificate = readCertificate(serverCertificate().get());
    if (!certificate) {
        core::log(core::LogLevel::Warning, "no readable server certificate for RSA");
        return nullptr;
    }
    // X509_get_pubkey returns a new reference, which the shared_ptr releases through
    // EVP_PKEY_free. A key of any type other than RSA gives nullptr.
    std::shared_ptr<EVP_PKEY> key(X509_get_pubkey(certificate.get()), EVP_PKEY_free);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        return nullptr;
    return key;
}

std::optional<std::string> QS_NSCEncryption::encryptRSAData(std::string_view data)
{
    const auto key = createPublicKey();
    if (!key)
        return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return std::nullopt;
    const int size = EVP_PKEY_get_size(key.get());
    // PKCS#1 v1.5 padding takes 11 bytes of every block, so a key of 11 bytes or fewer could carry
    // no data.
    if (size <= 11)
        return std::nullopt;
    // With a 2048-bit key (256 bytes), each block carries 245 input bytes. A 500-byte input then
    // makes three 256-byte blocks.
    const size_t chunk = size_t(size) - 11;
    std::string sealed;
    sealed.reserve((data.size() / chunk + 1) * size_t(size));
    // Empty data skips the loop and gives an empty string, not nullopt.
    for (size_t at = 0; at < data.size(); at += chunk) {
        const auto block = data.substr(at, chunk);
        size_t length = size_t(size);
        std::string out(length, '\0');
        if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                             reinterpret_cast<const unsigned char*>(block.data()), block.size()) <= 0)
            return std::nullopt;
        // Only the length reported by EVP_PKEY_encrypt is kept from the buffer.
        sealed.append(out, 0, length);
    }
    return sealed;
}
