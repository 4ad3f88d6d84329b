/*
 * Checks that QS_NSCEncryption reads the receivers' certificate from the settings, in PEM or DER,
 * takes its RSA public key, and seals data in PKCS#1 v1.5 blocks that the matching private key
 * opens. OpenSSL makes a fresh 2048-bit key and a self-signed certificate for it, and
 * decryptBlocks undoes the sealing block by block. With no certificate, a malformed one, or one
 * holding a non-RSA key, neither a key nor sealed data results.
 */
#include "app/analytics/QS_NSCEncryption.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "app/Classes/Log/PZLogManager.h"
#include "app/Classes/Settings/LMSettings.h"
#include "testing/Fresh.h"

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// A self-signed certificate for the key, as the receivers' operator would hand it out.
std::string certificateFor(EVP_PKEY* key, bool pem)
{
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    // Version value 2 marks an X.509 v3 certificate.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    // Valid from now for one hour.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("receiver.example.test"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    X509_set_pubkey(cert.get(), key);
    // Self-signed: the issuer equals the subject, and the key signs its own certificate.
    X509_sign(cert.get(), key, EVP_sha256());
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (pem)
        PEM_write_bio_X509(bio.get(), cert.get());
    else
        i2d_X509_bio(bio.get(), cert.get());
    // The memory BIO lends its buffer, so the bytes are copied into the string before the BIO is
    // freed.
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(length));
}

std::string decryptBlocks(EVP_PKEY* key, const std::string& sealed)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY_decrypt_init(ctx.get());
    // PKCS#1 v1.5 padding, whose 11 bytes of overhead set how much data each block can hold.
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
    const size_t block = size_t(EVP_PKEY_get_size(key));
    std::string plain;
    // The sealed text is a run of whole key-size blocks; each one decrypts to at most key size
    // less 11 bytes, appended in order.
    for (size_t at = 0; at < sealed.size(); at += block) {
        std::string out(block, '\0');
        size_t length = block;
        const auto* in = reinterpret_cast<const unsigned char*>(sealed.data() + at);
        if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, in, block) <= 0)
            return "<undecryptable>";
        plain.append(out, 0, length);
    }
    return plain;
}

class QS_NSCEncryptionTest : public lmtest::Fresh {};

} // namespace

// The operator's certificate comes from the deployment settings: data of any length is sealed in
// blocks of the key's size less 11 bytes, which only the holder of the private key can open.
TEST_F(QS_NSCEncryptionTest, RSASealsDataInBlocksUnderTheKeyOfTheCertificateInTheSettings)
{
    Key key(EVP_RSA_gen(2048), EVP_PKEY_free);
    ASSERT_TRUE(key);
    // No certificate has been set yet.
    EXPECT_FALSE(QS_NSCEncryption::createPublicKey()) << "no certificate in the settings by default";
    EXPECT_FALSE(QS_NSCEncryption::encryptRSAData("x"));

    LMSettings::shared().setText("analyticsServerCertificate", certificateFor(key.get(), true));
    PZLogManager::startTracker();
    auto publicKey = QS_NSCEncryption::createPublicKey();
    ASSERT_TRUE(publicKey);
    EXPECT_EQ(EVP_PKEY_eq(publicKey.get(), key.get()), 1);

    struct Case {
        size_t bytes;
        size_t blocks;
    } cases[] = {{0, 0}, {1, 1}, {245, 1}, {246, 2}, {600, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string data(c.bytes, '\0');
        // The bytes take many values, zero included, so the sealing must carry binary data intact.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = char(i * 7);
        const auto sealed = QS_NSCEncryption::encryptRSAData(data);
        ASSERT_TRUE(sealed);
        EXPECT_EQ(sealed->size(), c.blocks * 256);
        EXPECT_EQ(decryptBlocks(key.get(), *sealed), data);
    }

    // The certificate may also come as DER; anything that is no RSA certificate gives no key.
    QS_NSCEncryption::setServerCertificate(certificateFor(key.get(), false));
    EXPECT_EQ(decryptBlocks(key.get(), QS_NSCEncryption::encryptRSAData("der").value_or("")), "der");
    Key ec(EVP_EC_gen("P-256"), EVP_PKEY_free);
    // A PEM frame with no valid body, five bytes that are no certificate, and a valid certificate
    // that holds an EC P-256 key.
    for (const std::string& unusable : {std::string("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"),
                                        std::string("\x30\x03\x02\x01\x01", 5), certificateFor(ec.get(), true)}) {
        QS_NSCEncryption::setServerCertificate(unusable);
        EXPECT_FALSE(QS_NSCEncryption::createPublicKey());
        EXPECT_FALSE(QS_NSCEncryption::encryptRSAData("x"));
    }
}
