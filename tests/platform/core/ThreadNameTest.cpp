#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/Dispatch.h"
#include "platform/core/ThreadName.h"

// Tools count threads by name, so each queue's threads carry its label (cut to the 15 bytes the
// system keeps), and a name set on a thread reads back.
TEST(ThreadNameTest, QueuesNameTheirThreadsAfterTheirLabels)
{
    struct Case {
        std::string label, shown;
    };
    for (const auto& c : {Case{"db:LMDB.sqlite", "db:LMDB.sqlite"}, Case{"com.kelvora.tallymetry", "com.kelvora.tal"}}) {
        auto queue = core::DispatchQueue::serial(c.label);
        std::string seen;
        queue->sync([&] { seen = core::currentThreadName(); });
        EXPECT_EQ(seen, c.shown) << c.label;
    }
    std::string global;
    core::DispatchQueue::global().sync([&] { global = core::currentThreadName(); });
    EXPECT_EQ(global, "global");

    std::string named;
    std::thread([&] {
        core::setCurrentThreadName("a-name-longer-than-fifteen");
        named = core::currentThreadName();
    }).join();
    EXPECT_EQ(named, "a-name-longer-t");
}
