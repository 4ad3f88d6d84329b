/*
 * Round-trips large, empty and binary input through Gzip, and checks that decompress returns
 * nothing for cut, foreign, empty or corrupted input, or for output larger than an optional cap.
 */
#include <gtest/gtest.h>

#include "platform/core/Gzip.h"

using namespace core;

TEST(GzipTest, RoundTripsAndWritesTheGzipFormat)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "lesson " + std::to_string(i % 97) + ";";
    for (const std::string& data : {text, std::string(), std::string("\0\1", 2)}) {
        const auto packed = Gzip::compress(data);
        // A gzip header and trailer alone take 18 bytes, so even empty input packs to at least
        // that.
        ASSERT_GE(packed.size(), 18u);
        EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");
        EXPECT_EQ(Gzip::decompress(packed), data);
    }
    // The text repeats "lesson N;" with N cycling through 97 values, so it packs to under a tenth
    // of its size.
    EXPECT_LT(Gzip::compress(text).size(), text.size() / 10);
}

TEST(GzipTest, DecompressRefusesDamagedTruncatedOrOversizedInput)
{
    const std::string data(100'000, 'a');
    const auto packed = Gzip::compress(data);
    EXPECT_FALSE(Gzip::decompress(packed.substr(0, packed.size() / 2)));
    EXPECT_FALSE(Gzip::decompress("plain text, not compressed"));
    EXPECT_FALSE(Gzip::decompress(""));
    std::string flipped = packed;
    flipped[flipped.size() - 6] ^= 0x55;  // inside the CRC
    EXPECT_FALSE(Gzip::decompress(flipped));
    EXPECT_FALSE(Gzip::decompress(packed, 1000));
    // The cap is inclusive: a cap equal to the output size is accepted.
    EXPECT_EQ(Gzip::decompress(packed, data.size()), data);
}
