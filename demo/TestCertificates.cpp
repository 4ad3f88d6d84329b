/*
 * Generates a self-signed P-256 CA and a leaf certificate it signs, and returns both certificates
 * and the leaf key as PEM. OpenSSL objects live in unique_ptrs with Deleter, so every exit path
 * frees them, and check throws std::runtime_error at the first failed step.
 */
#include "demo/TestCertificates.h"

#include <functional>
#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace lmdemo {

namespace {

// Turns an OpenSSL free function into a unique_ptr deleter.
template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

Key makeKey()
{
    Key key(EVP_EC_gen("P-256"));
    check(bool(key), "key generation");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject in the context let the "hash" and "keyid" values find key identifiers;
    // the CA passes itself as issuer.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert makeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer)
{
    Cert cert(X509_new());
    check(bool(cert), "certificate");
    // Version value 2 means X.509 v3, which extensions need.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 16-byte serial positive as a signed DER integer.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Valid from an hour before now until a day after.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("lmdemo"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // Without an issuer the certificate names itself as issuer, which makes the CA self-signed.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    return cert;
}

std::string pem(const std::function<int(BIO*)>& write)
{
    Bio bio(BIO_new(BIO_s_mem()));
    // PEM writers return 1 on success. The memory BIO's data is copied out because bio frees it on
    // return.
    check(bio && write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(size));
}

} // namespace

TestCertificates makeTestCertificates(const std::vector<std::string>& hostNames)
{
    Key caKey = makeKey();
    Cert ca = makeCert(caKey.get(), "lmdemo CA", nullptr);
    // Extensions are added before signing, so the signature covers them; the leaf's authority key
    // identifier copies the subject key identifier added here.
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "CA signature");

    Key key = makeKey();
    // The common name is the first host name, or localhost when none is given.
    Cert cert = makeCert(key.get(), hostNames.empty() ? "localhost" : hostNames.front(), ca.get());
    std::string san = "DNS:localhost,IP:127.0.0.1";
    for (const auto& h : hostNames)
        san += ",DNS:" + h;
    addExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), ca.get(), NID_subject_alt_name, san);
    addExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid");
    // Signed with the CA's key, so it chains to the CA.
    check(X509_sign(cert.get(), caKey.get(), EVP_sha256()) > 0, "certificate signature");

    TestCertificates out;
    out.caPem = pem([&](BIO* b) { return PEM_write_bio_X509(b, ca.get()); });
    out.certPem = pem([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); });
    // The key is written unencrypted: no cipher and no passphrase.
    out.keyPem = pem([&](BIO* b) { return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    return out;
}

} // namespace lmdemo
