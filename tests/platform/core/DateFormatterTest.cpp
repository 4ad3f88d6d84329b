/*
 * Checks that a pattern formatter renders one fixed instant in the zone and locale set on it,
 * follows the process-wide default zone when given none, and parses only text that fills the whole
 * pattern.
 */
#include <gtest/gtest.h>

#include "platform/core/DateFormatter.h"
#include "platform/core/ProcessState.h"
#include "testing/Fresh.h"

using namespace core;

namespace {
// 2023-11-14 22:13:20 UTC, a Tuesday; a Wednesday in Beijing.
constexpr Seconds kDate = 1'700'000'000;
} // namespace

class DateFormatterTest : public lmtest::Fresh {};

TEST_F(DateFormatterTest, FormatsInTheGivenZoneAndLocale)
{
    DateFormatter f("yyyy-MM-dd HH:mm:ss");
    f.setTimeZone("Asia/Shanghai");
    // Shanghai is eight hours ahead of UTC, so 22:13:20 on the 14th becomes 06:13:20 on the 15th.
    EXPECT_EQ(f.stringFromDate(kDate), "2023-11-15 06:13:20");
    f.setTimeZone("UTC");
    // The extra 0.999 seconds are dropped, not rounded, so the seconds still read 20.
    EXPECT_EQ(f.stringFromDate(kDate + 0.999), "2023-11-14 22:13:20");

    DateFormatter chinese("M月d日 EEEE");
    chinese.setTimeZone("Asia/Shanghai");
    chinese.setLocale("zh_CN");
    EXPECT_EQ(chinese.stringFromDate(kDate), "11月15日 星期三");
    chinese.setLocale("en_US_POSIX");
    chinese.setDateFormat("EEE, d MMM yyyy");
    EXPECT_EQ(chinese.stringFromDate(kDate), "Wed, 15 Nov 2023");
}

TEST_F(DateFormatterTest, FollowsTheDefaultZoneUntilAResetRestoresTheHosts)
{
    DateFormatter f("HH:mm");
    DateFormatter::setDefaultTimeZone("Asia/Shanghai");
    EXPECT_EQ(f.stringFromDate(kDate), "06:13");
    DateFormatter::setDefaultTimeZone("GMT-05:00");
    // Five hours behind 22:13 UTC gives 17:13, and the formatter picks up the new default without
    // being touched.
    EXPECT_EQ(f.stringFromDate(kDate), "17:13");
    const std::string set = DateFormatter::defaultTimeZone();
    ProcessState::resetAll();
    // The reset discards the default zone set above.
    EXPECT_NE(DateFormatter::defaultTimeZone(), set);
}

TEST_F(DateFormatterTest, ParsesOnlyTextThatMatchesThePatternWhole)
{
    DateFormatter f("yyyy-MM-dd HH:mm:ss");
    f.setTimeZone("Asia/Shanghai");
    EXPECT_EQ(f.dateFromString("2023-11-15 06:13:20"), kDate);
    // Short, trailing, empty and out-of-range text (month 13, day 45) all fail instead of being
    // cut or rolled over.
    for (const char* bad : {"2023-11-15", "2023-11-15 06:13:20 extra", "garbage", "", "2023-13-45 06:13:20"})
        EXPECT_FALSE(f.dateFromString(bad)) << bad;
}
