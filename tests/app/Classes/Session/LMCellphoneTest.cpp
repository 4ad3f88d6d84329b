/*
 * Table-driven tests of two phone-number helpers. isMobileNumber accepts only eleven ASCII digits
 * that begin with one of the accepted prefixes. Numbers with a country code, a trailing newline or
 * full-width digits are refused, as are wrong lengths. masked replaces the fourth to seventh
 * characters with four stars, leaves text shorter than seven characters as it is, and returns a
 * "not bound" text when given an empty string.
 */
#include "app/Classes/Session/LMCellphone.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

TEST(LMCellphoneTest, OnlyElevenDigitMobileNumbersOfTheKnownRangesPass)
{
    // Checks length and character rules: ten or twelve digits, a letter, a plus sign, a newline or
    // full-width digits all fail.
    const std::pair<const char*, bool> cases[] = {
        {"13800138000", true},  {"14512345678", true},  {"17612345678", true},  {"18912345678", true},
        {"1380013800", false},  {"12800138000", false}, {"138001380001", false}, {"1380013800a", false},
        {"+8613800138000", false}, {"", false},         {"13800138000\n", false}, {"１３８００１３８０００", false},
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(LMCellphone::isMobileNumber(text), ok) << text;
}

TEST(LMCellphoneTest, PhoneNumbersPassOnlyOnTheMobileNetworksPrefixes)
{
    struct Case {
        const char* number;
        bool ok;
    };
    // Prefixes 130, 138, 145, 147, 153, 176 and 189 pass, while 146, 154, 170 and 179 fail even at
    // the right length.
    for (const auto& c : {Case{"13800138000", true}, Case{"13012345678", true}, Case{"14512345678", true}, Case{"14712345678", true},
                          Case{"15312345678", true}, Case{"17612345678", true}, Case{"18912345678", true}, Case{"15412345678", false},
                          Case{"17012345678", false}, Case{"17912345678", false}, Case{"14612345678", false}, Case{"1380013800", false},
                          Case{"138001380001", false}, Case{"+8613800138000", false}, Case{"8613800138000", false}, Case{"", false},
                          Case{"1380013800a", false}})
        EXPECT_EQ(LMCellphone::isMobileNumber(c.number), c.ok) << c.number;
}

TEST(LMCellphoneTest, MasksTheFourthToSeventhCharacters)
{
    const std::pair<std::string, std::string> cases[] = {
        {"13800138000", "138****8000"},
        {"1380013", "138****"},
        {"138001", "138001"}, // too short to mask: shown as stored
        {"1", "1"},
        {"", "    未绑定手机"},
        {"+8613800138000", "+86****0138000"},
        {"一二三四五六七八", "一二三****八"}, // characters, never bytes
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(LMCellphone::masked(stored), shown) << stored;
}
