/*
 * Checks the main bundle: info values read from the app's info list, resource lookup confined to a
 * root that can be moved, and ProcessState::resetAll putting back the default root and info.
 */
#include <gtest/gtest.h>

#include "platform/core/Bundle.h"
#include "platform/core/File.h"
#include "platform/core/ProcessState.h"
#include "testing/Fresh.h"

using namespace core;

class BundleTest : public lmtest::Fresh {};

TEST_F(BundleTest, InfoValuesComeFromTheAppInfoPlist)
{
    auto& bundle = Bundle::main();
    EXPECT_EQ(asText(bundle.infoValue("CFBundleShortVersionString")), "3.2.0");
    EXPECT_EQ(asText(bundle.infoValue("CFBundleVersion")), "320");
    EXPECT_EQ(bundle.bundleIdentifier(), "com.lmcourse.iphone");
    // A key the info list lacks gives a null value rather than failing.
    EXPECT_TRUE(bundle.infoValue("NoSuchKey").is_null());
}

TEST_F(BundleTest, ResourcesAreFoundByNameAnywhereUnderTheRootButNeverOutsideIt)
{
    const auto root = home() / "res";
    ASSERT_TRUE(File::writeAtomically(root / "maps/URLMap.plist",
                                      "<plist><dict><key>lm://root</key><string>LMRootViewController</string></dict></plist>"));
    ASSERT_TRUE(File::writeAtomically(root / "rules.txt", "规则"));
    // Written beside the root, not under it, so names that climb out with .. have a real file to
    // reach and must still be refused.
    ASSERT_TRUE(File::writeAtomically(home() / "secret.txt", "x"));
    auto& bundle = Bundle::main();
    bundle.setResourcePath(root);

    // A name and extension are found in a subfolder, and a relative path under the root works too.
    EXPECT_EQ(bundle.pathForResource("URLMap", "plist"), root / "maps/URLMap.plist");
    EXPECT_EQ(bundle.pathForResource("maps/URLMap.plist"), root / "maps/URLMap.plist");
    EXPECT_EQ(bundle.contentsOfResource("rules", ".txt"), "规则");
    EXPECT_EQ(asText(at(bundle.propertyList("URLMap").value(), "lm://root")), "LMRootViewController");
    for (const char* name : {"missing.txt", "../secret.txt", "/etc/passwd", "maps/../../secret.txt", ""})
        EXPECT_FALSE(bundle.pathForResource(name)) << name;
    // Moving the resource root also hides the info values, until resetAll restores both.
    EXPECT_TRUE(bundle.infoValue("CFBundleVersion").is_null());

    ProcessState::resetAll();
    EXPECT_NE(bundle.resourcePath(), root);
    EXPECT_EQ(asText(bundle.infoValue("CFBundleVersion")), "320");
}
