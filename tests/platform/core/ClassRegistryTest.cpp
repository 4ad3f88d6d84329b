#include <memory>

#include <gtest/gtest.h>

#include "platform/core/ClassRegistry.h"

using namespace core;

namespace {
struct Screen {
    virtual ~Screen() = default;
    virtual const char* name() const { return "Screen"; }
};
struct Middle : Screen {};
struct RegistryTestCourseScreen : Middle {
    const char* name() const override { return "Course"; }
};
struct Unrelated {
    virtual ~Unrelated() = default;
};
} // namespace

LM_REGISTER_CLASS(Screen, RegistryTestCourseScreen);

TEST(ClassRegistryTest, CreatesRegisteredClassesByNameAsAnyOfTheirBases)
{
    auto screen = ClassRegistry::create<Screen>("RegistryTestCourseScreen");
    ASSERT_TRUE(screen);
    EXPECT_STREQ(screen->name(), "Course");
    EXPECT_NE(ClassRegistry::create<Screen>("RegistryTestCourseScreen"), screen);
    EXPECT_TRUE(ClassRegistry::create<Middle>("RegistryTestCourseScreen"));
    EXPECT_TRUE(ClassRegistry::create<RegistryTestCourseScreen>("RegistryTestCourseScreen"));
    EXPECT_TRUE(ClassRegistry::isRegistered("RegistryTestCourseScreen"));

    EXPECT_EQ(ClassRegistry::create<Unrelated>("RegistryTestCourseScreen"), nullptr);
    EXPECT_EQ(ClassRegistry::create<Screen>("NoSuchViewController"), nullptr);
    EXPECT_EQ(ClassRegistry::create<Screen>(""), nullptr);
}
