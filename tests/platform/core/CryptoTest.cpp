/*
 * Checks digests and AES-128 against fixed answers, that MD5 fed from a file or in pieces equals
 * the one-shot digest, and that both cipher modes pad to whole blocks, round-trip and refuse
 * damaged input.
 */
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/core/Crypto.h"

using namespace core;

namespace {
// Turns pairs of hex digits into bytes; a trailing odd digit is skipped.
std::string unhex(std::string_view hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}
} // namespace

TEST(CryptoTest, DigestsMatchKnownAnswers)
{
    EXPECT_EQ(Crypto::md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Crypto::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Crypto::sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A lone zero byte still hashes, and the raw digest is 20 bytes, not hex.
    EXPECT_EQ(Crypto::sha1(std::string("\0", 1)).size(), 20u);
}

TEST(CryptoTest, DigestsInPiecesMatchTheWholeDigest)
{
    const auto path = std::filesystem::temp_directory_path() / ("lm-md5-" + std::to_string(::getpid()));
    // Larger than one read, and not a multiple of it.
    std::string bytes(600 * 1024 + 3, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 1000);
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(Crypto::md5HexOfFile(path), Crypto::md5Hex(bytes));

    // Fed in pieces: a prefix read from the file, then the rest in uneven parts.
    Md5Stream stream;
    // Feeds the file's first 1000 bytes; the loop then adds the rest of the 614403 bytes in
    // 70001-byte steps, nine of them, the last only 53395 since substr stops at the end.
    ASSERT_TRUE(stream.updateFromFile(path, 1000));
    for (size_t at = 1000; at < bytes.size(); at += 70001)
        stream.update(std::string_view(bytes).substr(at, 70001));
    EXPECT_EQ(stream.finishHex(), Crypto::md5Hex(bytes));
    EXPECT_EQ(stream.finishHex(), Crypto::md5Hex("")) << "it starts over";
    EXPECT_FALSE(stream.updateFromFile(path, int64_t(bytes.size()) + 1)) << "a file shorter than asked";
    std::filesystem::remove(path);
    // With the file removed the digest is absent, not the digest of empty input.
    EXPECT_EQ(Crypto::md5HexOfFile(path), std::nullopt);
}

TEST(CryptoTest, Aes128MatchesKnownVectorsInBothModes)
{
    // FIPS-197 C.1 (ECB) and SP 800-38A F.2.1 (CBC), first block; padding adds a second block.
    const auto ecb = Crypto::aes128Encrypt(unhex("00112233445566778899aabbccddeeff"), unhex("000102030405060708090a0b0c0d0e0f"), Crypto::Mode::ECB);
    ASSERT_TRUE(ecb);
    EXPECT_EQ(ecb->size(), 32u);
    EXPECT_EQ(Crypto::hex(ecb->substr(0, 16)), "69c4e0d86a7b0430d8cdb78070b4c55a");

    const auto cbc = Crypto::aes128Encrypt(unhex("6bc1bee22e409f96e93d7e117393172a"), unhex("2b7e151628aed2a6abf7158809cf4f3c"),
                                           Crypto::Mode::CBC, unhex("000102030405060708090a0b0c0d0e0f"));
    ASSERT_TRUE(cbc);
    EXPECT_EQ(Crypto::hex(cbc->substr(0, 16)), "7649abac8119b246cee98e9b12e9197d");
}

TEST(CryptoTest, Aes128RoundTripsAnyLengthAndRefusesDamagedInput)
{
    const std::string key = "short key";  // padded with zero bytes to 16
    for (auto mode : {Crypto::Mode::ECB, Crypto::Mode::CBC}) {
        for (std::string plain : {std::string(), std::string("x"), std::string(15, 'a'), std::string(16, 'b'),
                                  std::string("课程 17 bytes!!"), std::string("\0\1\2", 3)}) {
            const auto secret = Crypto::aes128Encrypt(plain, key, mode, "iv");
            ASSERT_TRUE(secret);
            EXPECT_EQ(secret->size() % 16, 0u);
            // Even a 16-byte input grows, by a whole padding block.
            EXPECT_GT(secret->size(), plain.size());
            EXPECT_EQ(Crypto::aes128Decrypt(*secret, key, mode, "iv"), plain);
        }
        // The nine-byte key plus seven zero bytes makes 16, the same as the padded key, so both
        // give the same ciphertext.
        EXPECT_EQ(Crypto::aes128Encrypt("k", key, mode), Crypto::aes128Encrypt("k", key + std::string(7, '\0'), mode));
        // This text is 20 bytes, not a whole number of blocks, so decryption refuses it.
        EXPECT_FALSE(Crypto::aes128Decrypt("not a multiple of 16", key, mode));
        const auto secret = Crypto::aes128Encrypt("the lesson list", key, mode);
        // A wrong key must not give back the plain text, whether it fails or yields other bytes.
        EXPECT_NE(Crypto::aes128Decrypt(*secret, "another key", mode), "the lesson list");
    }
}
