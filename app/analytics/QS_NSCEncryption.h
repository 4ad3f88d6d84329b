#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

// AES-128 (ECB, PKCS#7 padding) for the analytics uploads, RSA for callers that seal data to the
// receivers' operator, and small helpers around them.
//   auto sealed = QS_NSCEncryption::encryptAES128Data(body, key);   // nullopt unless the key is 16 bytes
//   QS_NSCEncryption::setServerCertificate(pem);  auto sealed = QS_NSCEncryption::encryptRSAData(data);
// A wrong key length is logged by its length only, never the key. Any thread.
class QS_NSCEncryption {
public:
    static std::optional<std::string> encryptAES128Data(std::string_view data, std::string_view key);
    static std::optional<std::string> decryptAES128Data(std::string_view data, std::string_view key);
    // The operator's X.509 certificate (PEM or DER), a deployment setting; "" forgets it.
    static void setServerCertificate(std::string certificate);
    // The certificate's RSA public key; nullptr without a readable certificate with an RSA key.
    static std::shared_ptr<EVP_PKEY> createPublicKey();
    // PKCS#1 v1.5 under that key, in blocks of the key's size less 11 bytes, the sealed blocks in
    // order; nullopt without a key or when a block fails.
    static std::optional<std::string> encryptRSAData(std::string_view data);
    static std::string generateAES128Key();
    static std::string toHexString(std::string_view data);
    static int getIntValueFormChar(char16_t character);
};
