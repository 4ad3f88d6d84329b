/*
 * Checks that Locked serializes access across threads and, in debug builds, fails a check when the
 * thread already inside with() reaches in again.
 */
#include "platform/core/Locked.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(LockedTest, ThreadsTakeTurnsButTheHolderReachingInAgainFailsInsteadOfDeadlocking)
{
    core::Locked<int> count;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                count.with([](int& n) { ++n; });
        });
    for (auto& thread : threads)
        thread.join();
    // Four threads times a thousand increments; any lost update would leave less than 4000.
    EXPECT_EQ(count.get(), 4000) << "waiting for another thread's turn is no re-entry";

#ifndef NDEBUG
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(count.with([&](int&) { (void)count.get(); }), "check failed");
#endif
}
