/*
 * Checks that the crash reporter, once installed in a child process, leaves a record on disk when
 * the child dies of a fatal signal or of std::terminate after an exception, and leaves none for a
 * broken pipe. Each case runs in an EXPECT_EXIT child, and the parent then reads the record with
 * takeRecord, which also removes the file. A last child dies of SIGBUS, and a tracker started
 * afterwards must turn that leftover record into a qs_crash event in the analytics store.
 */
#include "app/analytics/QSCrashReporter.h"

#include <signal.h>
#include <unistd.h>

#include <stdexcept>

#include "app/analytics/QSDatabase.h"
#include "app/analytics/QSTracker.h"
#include "platform/core/Json.h"
#include "testing/AnalyticsStore.h"
#include "testing/Fresh.h"

namespace crashtest {
struct SessionLost : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace crashtest

class QSCrashReporterTest : public lmtest::Fresh {};

TEST_F(QSCrashReporterTest, AFatalSignalOrUncaughtExceptionEndsTheProcessLeavingARecordForTheNextStart)
{
    // The fast style forks the child, which runs the statement directly, so install takes effect
    // only in the child.
    GTEST_FLAG_SET(death_test_style, "fast");
    const auto path = QSCrashReporter::recordPath();
    struct Case {
        std::function<void()> crash;
        std::function<bool(int)> ending;
        // The expected record name; an empty name marks the case that must leave no record.
        std::string name;
    } cases[] = {
        {[] { ::raise(SIGSEGV); }, testing::KilledBySignal(SIGSEGV), "Signal " + std::to_string(SIGSEGV)},
        {[] { ::raise(SIGFPE); }, testing::KilledBySignal(SIGFPE), "Signal " + std::to_string(SIGFPE)},
        {[] {
             try {
                 throw std::runtime_error("boom");
             } catch (...) {
                 // terminate is called inside the catch, so the exception is still current and its
                 // type and message can appear in the expected name.
                 std::terminate();
             }
         },
         testing::KilledBySignal(SIGABRT), "std::runtime_error: boom"},
        // The type as written in code, never as the compiler mangles it ("St13runtime_error").
        {[] {
             try {
                 throw crashtest::SessionLost("gone");
             } catch (...) {
                 std::terminate();
             }
         },
         testing::KilledBySignal(SIGABRT), "crashtest::SessionLost: gone"},
        {[] {
             ::raise(SIGPIPE);
             ::_exit(3);
         },
         testing::ExitedWithCode(3), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                QSCrashReporter::install(path);
                c.crash();
            },
            c.ending, "");
        // This runs in the parent after the child has exited, and reads the file the child wrote.
        auto record = QSCrashReporter::takeRecord(path);
        if (c.name.empty()) {
            EXPECT_FALSE(record) << "a broken pipe is no crash";
            continue;
        }
        ASSERT_TRUE(record);
        EXPECT_EQ(record->name, c.name);
        EXPECT_FALSE(record->callstack.empty());
        EXPECT_FALSE(std::filesystem::exists(path)) << "taken once";
    }

    // The next start records what the last run left.
    EXPECT_EXIT(
        {
            QSCrashReporter::install(path);
            ::raise(SIGBUS);
        },
        testing::KilledBySignal(SIGBUS), "");
    auto tracker = QSTracker::sharedTracker();
    tracker->startTrackerWithAppKey(std::string("key"), std::string("1"), std::string("c"), false);
    tracker->waitForQueuedWorkForTesting();
    tracker->waitForQueuedWorkForTesting();
    const auto text = lmtest::onAnalyticsStore([](QSDatabase& store) { return store.jsonStringForUploading(); });
    const auto at = text.find("qs_crash");
    ASSERT_NE(at, std::string::npos) << text;
    // The store text holds one JSON record per line, and the line holding qs_crash is cut out
    // between the line feeds around the match; on the first line rfind gives npos, and npos + 1
    // wraps to 0.
    const size_t begin = text.rfind('\n', at) + 1;
    auto crash = core::Json::parse(text.substr(begin, text.find('\n', at) - begin));
    EXPECT_EQ(crash["attributes"]["name"], "Signal " + std::to_string(SIGBUS));
    EXPECT_TRUE(crash["attributes"].contains("threadName"));
    EXPECT_FALSE(crash["attributes"]["callstack"].get<std::string>().empty());
}
