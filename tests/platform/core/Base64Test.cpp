/*
 * Checks that Base64 encoding matches fixed answers and decodes back, that large input encodes
 * with no line breaks, and that decoding refuses malformed text with an empty result.
 */
#include <gtest/gtest.h>

#include "platform/core/Base64.h"

using namespace core;

TEST(Base64Test, EncodesKnownVectorsAndDecodesThemBack)
{
    const std::pair<std::string, std::string> rows[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\x00", 3), "+/8A"},
    };
    for (const auto& [plain, encoded] : rows) {
        EXPECT_EQ(Base64::encode(plain), encoded);
        EXPECT_EQ(Base64::decode(encoded), plain) << encoded;
    }
    const std::string big(100'000, '\x7f');
    const auto encoded = Base64::encode(big);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(Base64::decode(encoded), big);
}

TEST(Base64Test, DecodeRefusesAnythingOutsideTheAlphabetOrOfWrongLength)
{
    // Each input fails one way: a length not a multiple of four, a trailing newline or inner
    // space, padding mid-group, alone or before a character, or characters from outside the
    // alphabet.
    for (const char* bad : {"Zm9", "Zm9v\n", "Zm=v", "Z!9v", "====", "Zg=a", "Zm9v YmFy", "-_8A"})
        EXPECT_FALSE(Base64::decode(bad)) << bad;
}
