#include <climits>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "platform/core/Json.h"

using namespace core;

namespace {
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
    const Row rows[] = {
        {nullptr, "", 0, 0, 0, false},
        {12, "12", 12, 12, 12, true},
        {-7, "-7", -7, -7, -7, true},
        {3.5, "3.5", 3, 3, 3.5, true},
        {3.0, "3", 3, 3, 3, true},
        {-2.9, "-2.9", -2, -2, -2.9, true},
        {1e20, "1e+20", kMax, INT_MAX, 1e20, true},
        {std::numeric_limits<uint64_t>::max(), "18446744073709551615", kMax, INT_MAX, 18446744073709551615.0, true},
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
        {"99999999999999999999", "99999999999999999999", kMax, INT_MAX, 1e20, true},
        {"-99999999999999999999", "-99999999999999999999", std::numeric_limits<int64_t>::min(), INT_MIN, -1e20, true},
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

TEST(JsonTest, LookupsAnswerEmptyValuesForMissingMembersAndWrongTypes)
{
    const Json reply = *parseJson(R"({"data":{"list":[{"id":5}],"title":null},"error":"bad"})");
    EXPECT_EQ(asInt(at(at(at(at(reply, "data"), "list"), 0), "id")), 5);
    EXPECT_TRUE(at(reply, "missing").is_null());
    EXPECT_TRUE(at(at(reply, "error"), "x").is_null());
    EXPECT_TRUE(at(at(at(reply, "data"), "list"), 3).is_null());
    EXPECT_TRUE(at(reply, 0).is_null());
    EXPECT_EQ(asText(at(at(reply, "data"), "title")), "");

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
    EXPECT_EQ(toJsonText(*parsed), R"({"z":1,"a":"1","m":1.5})");
    for (const char* bad : {"", "{", "[1,]", "nul", "{\"a\":1} x", "\xff"})
        EXPECT_FALSE(parseJson(bad)) << bad;
    EXPECT_EQ(toJsonText(Json("a\xff")), "\"a\xEF\xBF\xBD\"");
}

TEST(JsonTest, ParseRefusesNestingDeeperThanAnyRealDocument)
{
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parseJson(nested(512)));
    EXPECT_FALSE(parseJson(nested(513)));
    EXPECT_FALSE(parseJson(std::string(1000000, '{')));
    // Brackets inside texts are not nesting.
    EXPECT_TRUE(parseJson("[\"" + std::string(2000, '[') + "\\\"\"]"));
}
