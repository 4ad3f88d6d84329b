/*
 * Checks that 200 Uuid::generate results are all distinct upper-case version 4 UUIDs: the version
 * digit is 4 and the variant digit is 8, 9, A or B.
 */
#include <set>

#include <gtest/gtest.h>

#include "platform/core/Regex.h"
#include "platform/core/Uuid.h"

using namespace core;

TEST(UuidTest, IsAnUpperCaseVersion4UuidAndNeverRepeats)
{
    const Regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto id = Uuid::generate();
        EXPECT_TRUE(shape.matches(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}
