/*
 * Checks Observable: subscribers get the current value at once, then each announced assignment
 * under its Notify mode; follow and observeChain track a value through replaceable links;
 * observers may cancel or destroy the owner mid-delivery; a value set from an observer supersedes
 * the one being delivered; worker assignments reach subscribers on the main thread.
 */
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/Observable.h"
#include "testing/Fresh.h"

using namespace core;

namespace {
struct Lesson {
    explicit Lesson(int s) : status(s) {}
    Observable<int> status;
};
struct Item {
    Observable<std::shared_ptr<Lesson>> lesson;
};
struct Cell {
    Observable<std::shared_ptr<Item>> item;
};
// Pickers naming the next link in a chain: an item's lesson and a lesson's status.
auto pickLesson = [](Item& i) -> auto& { return i.lesson; };
auto pickStatus = [](Lesson& l) -> auto& { return l.status; };
} // namespace

class ObservableTest : public lmtest::Fresh {};

TEST_F(ObservableTest, SubscribersGetTheCurrentValueThenEveryAnnouncedAssignment)
{
    Observable<int> coin = 5;
    std::vector<int> seen;
    auto s = coin.subscribe([&](int v) { seen.push_back(v); });
    coin.set(5);                   // equal values are announced by default
    coin.set(5, Notify::IfChanged);
    coin.set(7, Notify::IfChanged);
    coin.set(9, Notify::Never);
    EXPECT_EQ(coin.get(), 9);
    coin.announce();
    coin = 10;
    // 5 at subscribe, 5 from the plain set, nothing for the equal IfChanged set or the Never set,
    // 7, then 9 from announce() and 10 from the assignment.
    EXPECT_EQ(seen, (std::vector<int>{5, 5, 7, 9, 10}));

    std::vector<int> first;
    bool done = false;
    // take(1) takes the current 10 at once and completes, so 11 is never seen.
    auto once = coin.take(1).subscribe([&](int v) { first.push_back(v); }, [&] { done = true; });
    coin.set(11);
    EXPECT_EQ(first, (std::vector<int>{10}));
    EXPECT_TRUE(done);
}

TEST_F(ObservableTest, ChainFollowsAReplacedIntermediateAndForgetsTheOldOne)
{
    auto item = std::make_shared<Item>();
    auto first = std::make_shared<Lesson>(1);
    item->lesson.set(first);

    std::vector<int> seen;
    auto s = observeChain(item->lesson, pickStatus, [&](int v) { seen.push_back(v); });
    first->status.set(2);

    auto second = std::make_shared<Lesson>(10);
    item->lesson.set(second);
    first->status.set(3);  // no longer followed
    second->status.set(11);
    first.reset();         // the old lesson may die while the chain lives
    // 1 at subscribe, 2, then 10 when the link is replaced, then 11; the 3 set on the dropped
    // lesson is ignored.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 10, 11}));

    // A null link sends the stand-in value when one is given, nothing otherwise.
    std::vector<int> withStandIn;
    auto t = follow(item->lesson, pickStatus, -1).subscribe([&](int v) { withStandIn.push_back(v); });
    item->lesson.set(nullptr);
    item->lesson.set(second);
    EXPECT_EQ(withStandIn, (std::vector<int>{11, -1, 11}));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 10, 11, 11}));
}

TEST_F(ObservableTest, LongerChainsNestAndRetargetAtEveryLink)
{
    Cell cell;
    auto lessonA = std::make_shared<Lesson>(1);
    auto item = std::make_shared<Item>();
    item->lesson.set(lessonA);
    cell.item.set(item);

    std::vector<int> seen;
    auto s = follow(follow(cell.item, pickLesson), pickStatus).subscribe([&](int v) { seen.push_back(v); });
    item->lesson.set(std::make_shared<Lesson>(2));   // middle link replaced
    auto other = std::make_shared<Item>();
    other->lesson.set(std::make_shared<Lesson>(3));
    cell.item.set(other);                            // first link replaced
    item->lesson.get()->status.set(99);              // the dropped item's lesson
    other->lesson.get()->status.set(4);
    lessonA->status.set(98);
    // 1 at subscribe, 2 and 3 as the middle and first links change, then 4; 99 and 98 land on
    // lessons no longer in the chain.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ObservableTest, ObserversMayUnsubscribeOrDestroyTheOwnerDuringDelivery)
{
    auto lesson = std::make_shared<Lesson>(0);
    std::vector<std::string> log;
    Subscription a, b, c;
    a = lesson->status.subscribe([&](int v) {
        log.push_back("a" + std::to_string(v));
        if (v == 1) {
            a.cancel();
            b.cancel();
        }
    });
    b = lesson->status.subscribe([&](int v) { log.push_back("b" + std::to_string(v)); });
    c = lesson->status.subscribe([&](int v) {
        log.push_back("c" + std::to_string(v));
        if (v == 2)
            lesson.reset(); // drops the last reference to the observable being delivered
    }, [&] { log.push_back("c done"); });
    lesson->status.set(1);
    lesson->status.set(2);
    // Each gets 0 at subscribe; on 1, a cancels itself and b, so b never sees 1; on 2, c drops the
    // last reference and then receives its completion.
    EXPECT_EQ(log, (std::vector<std::string>{"a0", "b0", "c0", "a1", "c1", "c2", "c done"}));
}

TEST_F(ObservableTest, AValueSetFromAnObserverIsTheLastOneEveryoneSees)
{
    Observable<int> v = 0;
    std::vector<int> second;
    auto clamp = v.subscribe([&](int x) {
        if (x > 10)
            v.set(10);
    });
    auto watch = v.subscribe([&](int x) { second.push_back(x); });
    v.set(50);
    // The clamp, subscribed first, sets 10 while 50 is being delivered, so the second observer
    // sees 10, never 50.
    EXPECT_EQ(second, (std::vector<int>{0, 10}));
    EXPECT_EQ(v.get(), 10);
}

TEST_F(ObservableTest, AnAssignmentOnAWorkerIsDeliveredOnTheMainThread)
{
    Observable<int> progress = 0;
    std::vector<std::pair<int, bool>> seen;
    auto s = progress.subscribe([&](int p) { seen.emplace_back(p, RunLoop::isMainThread()); });
    std::atomic<bool> sent = false;
    DispatchQueue::global().async([&] {
        progress.set(42);
        sent = true;
    });
    // Waits for both the initial 0 and the 42, each delivery noting whether it ran on the main
    // thread.
    holdClockUntil([&] { return sent && seen.size() == 2; });
    EXPECT_EQ(seen.back(), std::make_pair(42, true));
    EXPECT_EQ(progress.get(), 42);
}
