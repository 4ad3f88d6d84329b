/*
 * Checks the Json helpers: lenient readers that turn any value into text, integers, double or bool
 * without throwing; checkedInteger and checkedLeadingInteger, which give a value only when it is
 * finite and fits; lookups that answer null or empty values; and a parser that keeps member order,
 * rejects malformed text and caps nesting at 512 levels.
 */
#include <climits>
#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "platform/core/CheckedInteger.h"
#include "platform/core/Json.h"

using namespace core;

namespace {
// One input value and what each lenient reader should return for it.
struct Row {
    Json value;
    std::string text;
    int64_t int64;
    int integer;
    double real;
    bool boolean;
};
} // namespace

TEST(JsonTest, LenientReadersAnswerEveryTypeWithoutThrowing)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // Doubles truncate toward zero (-2.9 gives -2); 3e9 fits int64 but not int, so asInt gives 0;
    // text is read from its leading number after spaces and a sign ("  -42.5x" gives -42 and
    // -42.5), though asBool on text does not follow that number ("0.5" is false); arrays and
    // objects read as empty text and zero.
    const Row rows[] = {
        {nullptr, "", 0, 0, 0, false},
        {12, "12", 12, 12, 12, true},
        {-7, "-7", -7, -7, -7, true},
        {3.5, "3.5", 3, 3, 3.5, true},
        {3.0, "3", 3, 3, 3, true},
        {-2.9, "-2.9", -2, -2, -2.9, true},
        // Numbers that do not fit are no numbers: never a saturated or wrapped value.
        {1e20, "1e+20", 0, 0, 1e20, true},
        {1e300, "1e+300", 0, 0, 1e300, true},
        {-1e300, "-1e+300", 0, 0, -1e300, true},
        {3e9, "3e+09", 3000000000, 0, 3e9, true},
        {std::numeric_limits<uint64_t>::max(), "18446744073709551615", 0, 0, 18446744073709551615.0, true},
        {kMax, "9223372036854775807", kMax, 0, 9223372036854775807.0, true},
        {true, "1", 1, 1, 1, true},
        {false, "0", 0, 0, 0, false},
        {"12abc", "12abc", 12, 12, 12, true},
        {"  -42.5x", "  -42.5x", -42, -42, -42.5, true},
        {"+7", "+7", 7, 7, 7, true},
        {"abc", "abc", 0, 0, 0, false},
        {"0.5", "0.5", 0, 0, 0.5, false},
        {"007", "007", 7, 7, 7, true},
        {"yes", "yes", 0, 0, 0, true},
        {"false", "false", 0, 0, 0, false},
        {"inf", "inf", 0, 0, 0, false},
        {"99999999999999999999", "99999999999999999999", 0, 0, 1e20, true},
        {"-99999999999999999999", "-99999999999999999999", 0, 0, -1e20, true},
        {"-9223372036854775808", "-9223372036854775808", std::numeric_limits<int64_t>::min(), 0, -9223372036854775808.0, true},
        {"2147483648", "2147483648", 2147483648, 0, 2147483648.0, true},
        {Json::array({1, 2}), "", 0, 0, 0, false},
        {Json{{"a", 1}}, "", 0, 0, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value.dump());
        EXPECT_EQ(asText(row.value), row.text);
        EXPECT_EQ(asInt64(row.value), row.int64);
        EXPECT_EQ(asInt(row.value), row.integer);
        EXPECT_DOUBLE_EQ(asDouble(row.value), row.real);
        EXPECT_EQ(asBool(row.value), row.boolean);
    }
}

TEST(JsonTest, AnOutsideNumberBecomesAnIntegerOnlyWhenFiniteAndInRange)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::optional<int64_t> int64;
        std::optional<int> integer;
        std::optional<uint32_t> unsigned32;
    };
    // Values truncate toward zero before the range check: -0.9 becomes 0 and fits uint32_t, -2.9
    // becomes -2 and does not, and 2147483647.9 fits int while 2147483648.0 does not.
    const Case cases[] = {
        {0, 0, 0, 0u},
        {-0.9, 0, 0, 0u},
        {2.9, 2, 2, 2u},
        {-2.9, -2, -2, std::nullopt},
        {2147483647.9, 2147483647, 2147483647, 2147483647u},
        {2147483648.0, 2147483648, std::nullopt, 2147483648u},
        {-2147483648.5, -2147483648, INT_MIN, std::nullopt},
        {4294967296.0, 4294967296, std::nullopt, std::nullopt},
        {9223372036854775808.0, std::nullopt, std::nullopt, std::nullopt}, // 2^63, the first double past the end
        {-9223372036854775808.0, std::numeric_limits<int64_t>::min(), std::nullopt, std::nullopt},
        {1e300, std::nullopt, std::nullopt, std::nullopt},
        {-1e300, std::nullopt, std::nullopt, std::nullopt},
        {kInf, std::nullopt, std::nullopt, std::nullopt},
        {-kInf, std::nullopt, std::nullopt, std::nullopt},
        {kNaN, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(checkedInteger<int64_t>(c.value), c.int64);
        EXPECT_EQ(checkedInteger<int>(c.value), c.integer);
        EXPECT_EQ(checkedInteger<uint32_t>(c.value), c.unsigned32);
    }
    // Integer inputs are range-checked too: 2^40 does not fit int, and 65536 is one past the
    // uint16_t maximum.
    EXPECT_EQ(checkedInteger<int>(int64_t(1) << 40), std::nullopt);
    EXPECT_EQ(checkedInteger<int>(int64_t(-5)), -5);
    EXPECT_EQ(checkedInteger<uint16_t>(65536), std::nullopt);

    // Leading spaces are skipped and text after the digits ignored; one past the int64_t maximum,
    // no digits or a lone sign give nothing.
    EXPECT_EQ(checkedLeadingInteger(" -12abc"), -12);
    EXPECT_EQ(checkedLeadingInteger("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(checkedLeadingInteger("9223372036854775808"), std::nullopt);
    EXPECT_EQ(checkedLeadingInteger("abc"), std::nullopt);
    EXPECT_EQ(checkedLeadingInteger("-"), std::nullopt);
}

TEST(JsonTest, LookupsAnswerEmptyValuesForMissingMembersAndWrongTypes)
{
    const Json reply = *parseJson(R"({"data":{"list":[{"id":5}],"title":null},"error":"bad"})");
    EXPECT_EQ(asInt(at(at(at(at(reply, "data"), "list"), 0), "id")), 5);
    // Each at() returns null instead of throwing, whether the key is missing, the value is a
    // string, the index is past the end, or an index is used on an object.
    EXPECT_TRUE(at(reply, "missing").is_null());
    EXPECT_TRUE(at(at(reply, "error"), "x").is_null());
    EXPECT_TRUE(at(at(at(reply, "data"), "list"), 3).is_null());
    EXPECT_TRUE(at(reply, 0).is_null());
    EXPECT_EQ(asText(at(at(reply, "data"), "title")), "");

    // A value of another kind gives an empty container of the asked kind; a matching one comes
    // back whole, as the reply's two members show.
    EXPECT_TRUE(asDict(at(reply, "error")).is_object());
    EXPECT_TRUE(asDict(at(reply, "error")).empty());
    EXPECT_TRUE(asArray(at(reply, "data")).is_array());
    EXPECT_TRUE(asArray(at(reply, "data")).empty());
    EXPECT_EQ(asDict(reply).size(), 2u);
}

TEST(JsonTest, ParseKeepsOrderAndNumberVersusTextAndRejectsBadText)
{
    const auto parsed = parseJson(R"({"z":1,"a":"1","m":1.5})");
    ASSERT_TRUE(parsed);
    // Keys come out as z, a, m, not sorted, and "1" stays a string.
    EXPECT_EQ(toJsonText(*parsed), R"({"z":1,"a":"1","m":1.5})");
    for (const char* bad : {"", "{", "[1,]", "nul", "{\"a\":1} x", "\xff"})
        EXPECT_FALSE(parseJson(bad)) << bad;
    // The invalid byte is replaced by a fixed three-byte sequence instead of being copied through.
    EXPECT_EQ(toJsonText(Json("a\xff")), "\"a\xEF\xBF\xBD\"");
}

TEST(JsonTest, ParseRefusesNestingDeeperThanAnyRealDocument)
{
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // 512 levels is the deepest accepted; 513, or a million unclosed braces, is refused.
    EXPECT_TRUE(parseJson(nested(512)));
    EXPECT_FALSE(parseJson(nested(513)));
    EXPECT_FALSE(parseJson(std::string(1000000, '{')));
    // Brackets inside texts are not nesting.
    EXPECT_TRUE(parseJson("[\"" + std::string(2000, '[') + "\\\"\"]"));
}
