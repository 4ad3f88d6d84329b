/*
 * Checks that Log drops lines below the minimum level and that a replaced sink may log while it is
 * destroyed.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "testing/Fresh.h"

using namespace core;

class LogTest : public lmtest::Fresh {};

TEST_F(LogTest, LinesBelowTheThresholdAreDropped)
{
    std::vector<std::string> lines;
    Log::setSink([&](LogLevel, std::string_view message) { lines.emplace_back(message); });
    log(LogLevel::Debug, "hidden");
    // A line with no level passes the default threshold; Debug passes only once the minimum is
    // lowered.
    log("shown");
    Log::setMinimumLevel(LogLevel::Debug);
    log(LogLevel::Debug, "now shown");
    EXPECT_EQ(lines, (std::vector<std::string>{"shown", "now shown"}));
}

TEST_F(LogTest, ASinkThatIsReplacedMayLogAsItGoes)
{
    struct Goodbye {
        ~Goodbye() { log("old sink gone"); }
    };
    std::vector<std::string> lines;
    Log::setSink([goodbye = std::make_shared<Goodbye>()](LogLevel, std::string_view) {});
    // The old sink owns the Goodbye, so replacing it runs the destructor, whose line lands in the
    // new sink.
    Log::setSink([&](LogLevel, std::string_view message) { lines.emplace_back(message); });
    EXPECT_EQ(lines, std::vector<std::string>{"old sink gone"});
}
