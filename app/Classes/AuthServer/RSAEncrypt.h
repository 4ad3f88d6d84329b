#pragma once

#include <optional>
#include <string>
#include <string_view>

// RSA encryption with a public key the account server hands out at run time (none is stored in
// the program), PKCS#1 v1.5 padding, on OpenSSL. Stateless; safe from any thread.
//   auto cipher = RSAEncrypt::encryptText_withHexPublicKey("username=a&password=b", reply["pc"]);
class RSAEncrypt {
public:
    // The key as hexadecimal DER text (SubjectPublicKeyInfo); nullopt when it is no RSA key or
    // encryption fails.
    static std::optional<std::string> encryptText_withHexPublicKey(std::string_view text, std::string_view hexKey);
    // The key as Base64 DER text, line breaks allowed.
    static std::optional<std::string> encryptText_withBase64PublicKey(std::string_view text, std::string_view base64Key);
    // A PEM public-key block: begin line, the Base64 text without CR and LF in lines of 76, end line.
    static std::string formatPublicKey(std::string_view base64Key);
};
