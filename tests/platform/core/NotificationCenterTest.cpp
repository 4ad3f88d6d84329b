/*
 * Checks the process-wide NotificationCenter: observers filter by name, where an empty name
 * matches all, and by sender, where null matches all. Delivery runs synchronously on the posting
 * thread in registration order. Observation ends when its token is cancelled, dropped or removed,
 * even mid-delivery, and a process state reset drops every observer.
 */
#include <string>
#include <thread>
#include <vector>

#include "platform/core/NotificationCenter.h"
#include "platform/core/ProcessState.h"
#include "testing/Fresh.h"

using namespace core;

class NotificationCenterTest : public lmtest::Fresh {
protected:
    NotificationCenter& center() { return NotificationCenter::defaultCenter(); }
    std::vector<std::string> log;
    // Registers an observer that appends "tag:name" to log and returns the token that keeps it
    // registered.
    Subscription record(std::string tag, std::string name, const void* sender)
    {
        return center().addObserver(std::move(name), sender, [this, tag](const Notification& n) { log.push_back(tag + ":" + n.name); });
    }
};

TEST_F(NotificationCenterTest, ObserversSeeOnlyTheirNameAndSender)
{
    int a = 0, b = 0;
    auto anySender = record("any", "updateCourse", nullptr);
    auto fromA = record("fromA", "updateCourse", &a);
    auto anyName = record("allOfA", "", &a);

    center().post("updateCourse", &a);
    center().post("updateCourse", &b);
    center().post("updateDiscover", &a);
    // With no sender, only the observer accepting any sender matches, not the two bound to a.
    center().post("updateCourse");
    EXPECT_EQ(log, (std::vector<std::string>{"any:updateCourse", "fromA:updateCourse", "allOfA:updateCourse", "any:updateCourse",
                                             "allOfA:updateDiscover", "any:updateCourse"}));

    std::string got;
    auto withInfo = center().addObserver("kReachability", nullptr, [&](const Notification& n) {
        got = n.userInfo.at("status").text();
    });
    center().post("kReachability", nullptr, {{"status", std::string("wifi")}});
    EXPECT_EQ(got, "wifi");
}

TEST_F(NotificationCenterTest, ObservationEndsWhenTheTokenIsDroppedOrRemoved)
{
    auto kept = record("kept", "n", nullptr);
    auto removed = record("removed", "n", nullptr);
    { auto dropped = record("dropped", "n", nullptr); }
    center().removeObserver(removed);
    center().post("n");
    EXPECT_EQ(log, (std::vector<std::string>{"kept:n"}));
}

TEST_F(NotificationCenterTest, ObserverMayRemoveItselfAndOthersAndPostDuringDelivery)
{
    Subscription first, second, third;
    first = center().addObserver("n", nullptr, [&](const Notification&) {
        log.push_back("first");
        first.cancel();
        third = {};
        center().post("nested");
    });
    second = record("second", "", nullptr);
    third = record("third", "n", nullptr);

    // The first post runs first, which removes itself and third and posts nested, delivered to
    // second before the outer post reaches second; the second post finds only second left.
    center().post("n");
    center().post("n");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second:nested", "second:n", "second:n"}));
}

TEST_F(NotificationCenterTest, PostsArriveOnThePostingThreadAndResetDropsObservers)
{
    std::thread::id seen;
    auto token = center().addObserver("n", nullptr, [&](const Notification&) { seen = std::this_thread::get_id(); });
    std::thread worker([&] { center().post("n"); });
    const auto workerId = worker.get_id();
    worker.join();
    // The observer ran on the worker, not on the thread that registered it.
    EXPECT_EQ(seen, workerId);

    seen = {};
    ProcessState::resetAll();
    center().post("n");
    EXPECT_EQ(seen, std::thread::id());
    token.cancel(); // after the reset: harmless
}
