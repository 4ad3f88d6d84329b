/*
 * Checks that classes registered under a base with LM_REGISTER_CLASS are created by name as any
 * type they derive from, named back from an instance by their plain registered name, and carry
 * per-class info built by the base's classInfo template.
 */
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
// Derives from a registered class without being registered itself.
struct RegistryTestUnlisted : RegistryTestCourseScreen {};

// A base that gives each registered subclass a class-level object.
struct Cell {
    virtual ~Cell() = default;
    static int rowHeight() { return 44; }
    // D::rowHeight names the subclass's own static when it declares one and falls back to the
    // base's otherwise.
    template <class D>
    static std::shared_ptr<int> classInfo()
    {
        return std::make_shared<int>(D::rowHeight());
    }
};
struct RegistryTestTallCell : Cell {
    static int rowHeight() { return 90; }
};
} // namespace

LM_REGISTER_CLASS(Screen, RegistryTestCourseScreen);
LM_REGISTER_CLASS(Cell, RegistryTestTallCell);

TEST(ClassRegistryTest, CreatesRegisteredClassesByNameAsAnyOfTheirBases)
{
    auto screen = ClassRegistry::create<Screen>("RegistryTestCourseScreen");
    ASSERT_TRUE(screen);
    EXPECT_STREQ(screen->name(), "Course");
    // Each call builds a new object, so two creations never compare equal.
    EXPECT_NE(ClassRegistry::create<Screen>("RegistryTestCourseScreen"), screen);
    EXPECT_TRUE(ClassRegistry::create<Middle>("RegistryTestCourseScreen"));
    EXPECT_TRUE(ClassRegistry::create<RegistryTestCourseScreen>("RegistryTestCourseScreen"));
    EXPECT_TRUE(ClassRegistry::isRegistered("RegistryTestCourseScreen"));

    // A type the class does not derive from gives null rather than a bad cast, as do unknown and
    // empty names.
    EXPECT_EQ(ClassRegistry::create<Unrelated>("RegistryTestCourseScreen"), nullptr);
    EXPECT_EQ(ClassRegistry::create<Screen>("NoSuchViewController"), nullptr);
    EXPECT_EQ(ClassRegistry::create<Screen>(""), nullptr);
}

TEST(ClassRegistryTest, AnObjectsClassNameIsItsRegisteredNameAndClassHooksComeWithIt)
{
    // The classes sit in a namespace: their registered names are the plain ones routes use.
    RegistryTestCourseScreen course;
    const Screen& asBase = course;
    EXPECT_EQ(ClassRegistry::nameOf(asBase), "RegistryTestCourseScreen");
    // nameOf goes by the exact dynamic class, so an unregistered subclass or an intermediate base
    // gets an empty name.
    EXPECT_EQ(ClassRegistry::nameOf(RegistryTestUnlisted()), "") << "a subclass is not its registered base";
    EXPECT_EQ(ClassRegistry::nameOf(Middle()), "");

    auto info = ClassRegistry::classInfo("RegistryTestTallCell").object<int>();
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, 90) << "the subclass's own static hides the base's";
    // Screen declares no classInfo template, so a class registered under it has null class info,
    // the same as an unknown name.
    EXPECT_TRUE(ClassRegistry::classInfo("RegistryTestCourseScreen").isNull());
    EXPECT_TRUE(ClassRegistry::classInfo("NoSuchCell").isNull());
}
