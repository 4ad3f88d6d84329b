/*
 * Checks the line formats written by QSJsonFormatter: each record is a single JSON object ending
 * in exactly one line feed, with its members in a fixed order. Text fields get a string of quotes,
 * backslashes and control characters, and a strict parser must give that string back unchanged.
 * Times are rounded to whole seconds, halves away from zero. Optional fields are left out or given
 * defaults, as each case shows.
 */
#include "app/analytics/QSJsonFormatter.h"

#include <cmath>
#include <limits>

#include "platform/core/Json.h"
#include "testing/Fresh.h"

class QSJsonFormatterTest : public lmtest::Fresh {};

namespace {

// Each record is one line that a strict parser takes whole.
core::Json parseLine(const std::string& line)
{
    // The closing brace and a single line feed must end the record, and no other line feed may
    // appear, so escaped text can never split a record.
    EXPECT_TRUE(line.ends_with("}\n")) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    return core::Json::parse(line.substr(0, line.size() - 1));
}

std::vector<std::string> members(const core::Json& object)
{
    std::vector<std::string> names;
    // items() keeps the parsed order, so the list shows the order in which the formatter wrote the
    // members.
    for (const auto& item : object.items())
        names.push_back(item.key());
    return names;
}

} // namespace

TEST_F(QSJsonFormatterTest, RecordsHaveTheirMembersInOrderAsOneStrictJsonLine)
{
    // Holds both quote kinds, a backslash followed by n, a real line feed, tab, vertical tab,
    // backspace, form feed and a 0x01 control byte.
    const std::string hostile = "q\"a'b\\n\nt\tv\vb\bf\fz\x01";
    struct Case {
        std::string line;
        std::vector<std::string> names;
    } cases[] = {
        {QSJsonFormatter::formatOpenEventOf("U", 10.5, 3, 20.4),
         {"dataType", "sessionUuid", "sessionStartTime", "sessionNum", "sessionInterval"}},
        {QSJsonFormatter::formatCloseEventOf("U", 10.4, 20.5, hostile, 0, 7),
         {"dataType", "sessionUuid", "sessionStartTime", "sessionCloseTime", "sessionTotalLength", "userId"}},
        {QSJsonFormatter::formatEventWith(hostile, "U", 1.5, 2.5, "u", 1.25, 2.5, std::nullopt, hostile,
                                          QSJsonFormatter::Attributes{{"z", hostile}, {"a", "1"}}),
         {"dataType", "sessionUuid", "eventId", "occurTime", "costTime", "userId", "latitude", "longitude", "category", "label", "attributes"}},
        {QSJsonFormatter::formatEventWith("E", "U", 1, 0, "u", std::nan(""), 2, "", "", QSJsonFormatter::Attributes{}),
         {"dataType", "sessionUuid", "eventId", "occurTime", "costTime", "userId", "category", "label", "attributes"}},
        {QSJsonFormatter::formatEventWith("E", "U", 1, 0, "u", 0, 0, "", "", std::nullopt),
         {"dataType", "sessionUuid", "eventId", "occurTime", "costTime", "userId", "category", "label"}},
        {QSJsonFormatter::formatHeaderFor(4, 100, 200, "K", "1.0", "AppStore", std::nullopt),
         {"dataType", "uploadNum", "uploadTime", "persistedTime", "appKey", "appVersion", "appChannel", "sdkVersion", "deviceUdid",
          "deviceIdfv", "devicePlatform", "deviceOs", "deviceOsVersion", "deviceModel", "deviceMacAddr", "deviceOldMacAddr",
          "deviceResolution", "deviceCarrier", "deviceNetwork", "localeLanguage", "localeCountry"}},
        {QSJsonFormatter::formatCampaignInfo("K", "", std::nullopt),
         {"appKey", "deviceOs", "deviceOsVersion", "deviceModel", "appChannel", "appVersion", "deviceResolution", "clientTime", "deviceUdid"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.line.find("\\'"), std::string::npos);
        EXPECT_EQ(c.line.find("\\v"), std::string::npos);
        EXPECT_EQ(members(parseLine(c.line)), c.names);
    }

    auto close = parseLine(cases[1].line);
    EXPECT_EQ(close["userId"], hostile) << "the text comes back exactly";
    // 10.4 rounds down to 10 and 20.5 rounds up to 21, so the length 11 is the difference of the
    // rounded times, not the raw 10.1.
    EXPECT_EQ(close["sessionStartTime"], 10);
    EXPECT_EQ(close["sessionCloseTime"], 21) << "a half second rounds up";
    EXPECT_EQ(close["sessionTotalLength"], 11);

    auto event = parseLine(cases[2].line);
    EXPECT_EQ(event["eventId"], hostile);
    // The category argument was nullopt, and it is written as JSON null instead of being left out.
    EXPECT_TRUE(event["category"].is_null());
    // occurTime 1.5 rounds to 2 and costTime 2.5 rounds to 3.
    EXPECT_EQ(event["occurTime"], 2);
    EXPECT_EQ(event["costTime"], 3);
    // The latitude keeps its fraction instead of being rounded.
    EXPECT_EQ(event["latitude"], 1.25);
    // Attributes keep the order they were given in, z before a, with no sorting.
    EXPECT_EQ(members(event["attributes"]), (std::vector<std::string>{"z", "a"}));
    EXPECT_EQ(event["attributes"]["z"], hostile);
    // A NaN latitude drops both coordinates, while an empty attributes map still writes an empty
    // object; passing nullopt instead leaves the member out.
    EXPECT_TRUE(parseLine(cases[3].line)["attributes"].empty());

    auto campaign = parseLine(cases[6].line);
    // An empty version and an absent channel both become default.
    EXPECT_EQ(campaign["appVersion"], "default");
    EXPECT_EQ(campaign["appChannel"], "default");
    EXPECT_EQ(parseLine(cases[5].line)["deviceResolution"], "750x1334");
}

TEST_F(QSJsonFormatterTest, TimesRoundHalvesAwayFromZero)
{
    EXPECT_EQ(QSJsonFormatter::roundedTime(2.5), 3);
    EXPECT_EQ(QSJsonFormatter::roundedTime(2.4999), 2);
    // Halves move away from zero on both sides, so -2.5 gives -3 rather than -2, and NaN gives 0.
    EXPECT_EQ(QSJsonFormatter::roundedTime(-2.5), -3);
    EXPECT_EQ(QSJsonFormatter::roundedTime(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST_F(QSJsonFormatterTest, ACustomDeviceIdAddsItsMemberLast)
{
    // The last argument is the custom device id; the first test's header case passes nullopt and
    // has no customUDID member.
    auto header = parseLine(QSJsonFormatter::formatHeaderFor(1, 0, 0, "K", "1", "C", "mine"));
    EXPECT_EQ(members(header).back(), "customUDID");
    EXPECT_EQ(header["customUDID"], "mine");
    EXPECT_EQ(header["sdkVersion"], "1.4");
    EXPECT_EQ(header["deviceUdid"], parseLine(QSJsonFormatter::formatCampaignInfo("K", "1", "C"))["deviceUdid"]) << "one id per device";
}
