/*
 * Exercises signals and subjects: operators that filter, map, drop repeats, skip, take, negate,
 * combine, merge, throttle and delay values; subjects that replay or complete when destroyed;
 * cancellation during delivery; delivery onto the main loop or a worker queue; and signals built
 * from notifications. Recorder subscribes with one callback for values and one for completion, so
 * each test compares what arrived and whether completion came. Throttle and delay run on the run
 * loop's clock, which the tests move forward with advance.
 */
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/core/NotificationCenter.h"
#include "platform/core/Observable.h"
#include "platform/core/Signal.h"
#include "testing/Fresh.h"

using namespace core;

namespace {
// Records what a signal sends; "done" marks completion.
template <class T>
struct Recorder {
    std::vector<T> values;
    bool done = false;
    // The callbacks capture this, so the Recorder must outlive the Subscription it returns.
    Subscription subscribe(const Signal<T>& s)
    {
        return s.subscribe([this](const T& v) { values.push_back(v); }, [this] { done = true; });
    }
};
} // namespace

class SignalTest : public lmtest::Fresh {};

TEST_F(SignalTest, OperatorsTransformTheValuesOfASource)
{
    Subject<int> src;
    Recorder<std::string> mapped;
    Recorder<int> kept;
    Recorder<bool> negated;
    auto a = mapped.subscribe(src.filter([](int v) { return v % 2 == 0; }).map([](int v) { return std::to_string(v); }));
    // distinct drops repeated neighbours, giving 1, 2, 4, 5, 6; skip(1) drops the 1; take(3) keeps
    // 2, 4, 5 and then completes.
    auto b = kept.subscribe(src.distinct().skip(1).take(3));
    // All eight values pass through map, repeats included: 1, 1, 2, 2 are not above 2, so not_
    // turns them into true, and the other four become false.
    auto c = negated.subscribe(src.map([](int v) { return v > 2; }).not_());
    for (int v : {1, 1, 2, 2, 4, 4, 5, 6})
        src.sendNext(v);
    src.sendCompleted();
    EXPECT_EQ(mapped.values, (std::vector<std::string>{"2", "2", "4", "4", "6"}));
    EXPECT_EQ(kept.values, (std::vector<int>{2, 4, 5}));
    EXPECT_TRUE(kept.done); // take completed it before the source did
    EXPECT_EQ(negated.values, (std::vector<bool>{true, true, true, true, false, false, false, false}));
    EXPECT_TRUE(mapped.done && negated.done);
}

TEST_F(SignalTest, SubjectsReplayOnlyWhenAskedAndCompleteWhenDestroyed)
{
    Recorder<int> early, late, replayed, afterEnd;
    auto plain = std::make_unique<Subject<int>>();
    ReplaySubject<int> replay;
    plain->sendNext(1);
    replay.sendNext(1);
    auto a = early.subscribe(*plain);
    auto b = replayed.subscribe(replay);
    plain->sendNext(2);
    replay.sendNext(2);
    replay.sendCompleted();
    // A subscriber that arrives after completion gets the latest value, 2, but not the earlier 1,
    // and then the completion.
    auto c = afterEnd.subscribe(replay);
    Signal<int> outliving = *plain;
    plain.reset();
    auto d = late.subscribe(outliving);

    EXPECT_EQ(early.values, (std::vector<int>{2}));
    EXPECT_TRUE(early.done);
    EXPECT_EQ(replayed.values, (std::vector<int>{1, 2}));
    EXPECT_EQ(afterEnd.values, (std::vector<int>{2}));
    EXPECT_TRUE(afterEnd.done);
    EXPECT_TRUE(late.values.empty());
    EXPECT_TRUE(late.done);
}

TEST_F(SignalTest, CombineLatestWaitsForEverySourceThenSendsOnEachChange)
{
    Observable<bool> reachable = false;
    Subject<int> rate;
    Subject<std::string> title;
    Recorder<std::tuple<bool, int>> two;
    Recorder<std::tuple<bool, int, std::string>> three;
    // combineLatest sends nothing until each source has a value; the Observable already holds
    // false, so the first rate value, 1, sends {false, 1}.
    auto a = two.subscribe(combineLatest(reachable, rate));
    auto b = three.subscribe(combineLatest(reachable, rate, title)
                                 .filter([](const auto& t) { return std::get<0>(t); }));
    EXPECT_TRUE(two.values.empty());
    rate.sendNext(1);
    title.sendNext("x");
    // The filter drops tuples whose first element is false, so {false, 1, "x"} is dropped and this
    // set(true) sends {true, 1, "x"}.
    reachable.set(true);
    rate.sendNext(2);
    rate.sendCompleted();
    title.sendCompleted();
    EXPECT_EQ(two.values, (std::vector<std::tuple<bool, int>>{{false, 1}, {true, 1}, {true, 2}}));
    EXPECT_EQ(three.values, (std::vector<std::tuple<bool, int, std::string>>{{true, 1, "x"}, {true, 2, "x"}}));
    EXPECT_FALSE(two.done); // reachable has not completed
}

TEST_F(SignalTest, ThrottleSendsTheLatestValueAfterAQuietIntervalOfTheRunLoopClock)
{
    Subject<int> typed;
    Recorder<int> seen;
    auto s = seen.subscribe(typed.throttle(0.5));
    // Trace: 1 at t=0, then 2 at t=0.3 restarts the 0.5 s wait, so nothing has arrived by t=0.7
    // and 2 goes out at t=0.8.
    typed.sendNext(1);
    advance(0.3);
    typed.sendNext(2); // restarts the wait
    advance(0.4);
    EXPECT_TRUE(seen.values.empty());
    advance(0.1);
    EXPECT_EQ(seen.values, (std::vector<int>{2}));

    typed.sendNext(3);
    typed.sendCompleted(); // the waiting value goes out first
    EXPECT_EQ(seen.values, (std::vector<int>{2, 3}));
    EXPECT_TRUE(seen.done);

    Subject<int> other;
    auto cancelled = other.throttle(0.5).subscribe([&](int v) { seen.values.push_back(v); });
    other.sendNext(9);
    // Cancelling while a value waits must also remove its timer, as the count below shows.
    cancelled.cancel();
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
    advance(1);
    EXPECT_EQ(seen.values, (std::vector<int>{2, 3}));
}

TEST_F(SignalTest, DelayShiftsValuesAndCompletionEvenAfterTheSourceIsGone)
{
    auto src = std::make_unique<Subject<int>>();
    Recorder<int> seen;
    auto s = seen.subscribe(src->delay(1.0));
    src->sendNext(1);
    // Each value keeps its own spacing: 1 sent at t=0 arrives at t=1.0, and 2 sent at t=0.5
    // arrives at t=1.5, followed by the completion.
    advance(0.5);
    src->sendNext(2);
    src.reset(); // completes; both values and the completion are still on their way
    advance(0.5);
    EXPECT_EQ(seen.values, (std::vector<int>{1}));
    advance(0.5);
    EXPECT_EQ(seen.values, (std::vector<int>{1, 2}));
    EXPECT_TRUE(seen.done);
}

TEST_F(SignalTest, MergeAndTakeUntilAnotherSignal)
{
    Subject<int> a, b;
    Subject<Unit> stop;
    Recorder<int> seen;
    // merge keeps going until both sources end, and takeUntil completes as soon as stop sends,
    // which is why 4 never arrives and done is set.
    auto s = seen.subscribe(merge(a, b).takeUntil(stop));
    a.sendNext(1);
    b.sendNext(2);
    a.sendCompleted(); // merge goes on while b runs
    b.sendNext(3);
    stop.sendNext();
    b.sendNext(4);
    EXPECT_EQ(seen.values, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(seen.done);
}

TEST_F(SignalTest, UnsubscribingDuringDeliveryStopsThatSubscriberAtOnce)
{
    Subject<int> src;
    std::vector<std::string> log;
    Subscription first, second;
    first = src.subscribe([&](int v) {
        log.push_back("first" + std::to_string(v));
        second.cancel();
    });
    second = src.map([](int v) { return v * 10; }).subscribe([&](int v) { log.push_back("second" + std::to_string(v)); });
    auto third = src.take(1).subscribe([&](int v) {
        log.push_back("third" + std::to_string(v));
        first = {};
    });
    // On 1, first cancels second before second's chain delivers, and third takes its single value
    // and clears first. On 2 nothing runs, because take(1) has ended and first is gone.
    src.sendNext(1);
    src.sendNext(2);
    EXPECT_EQ(log, (std::vector<std::string>{"first1", "third1"}));
}

TEST_F(SignalTest, DeliverOnHopsToTheMainLoopOrAWorkerInOrder)
{
    Subject<int> src;
    Recorder<int> onMain;
    auto a = onMain.subscribe(src.deliverOnMain());

    std::mutex m;
    std::vector<int> onWorker;
    std::atomic<bool> workerDone = false, offMain = true;
    // The worker writes under the mutex and the main thread reads under it; the checks show each
    // value ran off the main thread and in the order sent.
    auto b = src.deliverOn(DispatchQueue::global()).subscribe([&](int v) {
        std::lock_guard g(m);
        offMain = offMain && !RunLoop::isMainThread();
        onWorker.push_back(v);
    }, [&] { workerDone = true; });

    for (int i = 0; i < 100; ++i)
        src.sendNext(i);
    src.sendCompleted();
    EXPECT_TRUE(onMain.values.empty()); // a later turn, not inline
    // deliverOnMain queues each value for a later turn, so nothing arrives until the loop runs.
    loop().runUntilIdle();
    EXPECT_EQ(onMain.values.size(), 100u);
    EXPECT_TRUE(onMain.done);

    holdClockUntil([&] { return workerDone.load(); });
    std::lock_guard g(m);
    ASSERT_EQ(onWorker.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(onWorker[i], i);
    EXPECT_TRUE(offMain);
}

TEST_F(SignalTest, NotificationSignalFollowsItsFilter)
{
    int sender = 0;
    Recorder<Notification> seen;
    // The signal is filtered by sender, so only the second post, which names &sender, comes
    // through.
    auto s = seen.subscribe(NotificationCenter::defaultCenter().signal("updateDiscover", &sender));
    NotificationCenter::defaultCenter().post("updateDiscover");
    NotificationCenter::defaultCenter().post("updateDiscover", &sender, {{"page", 2}});
    ASSERT_EQ(seen.values.size(), 1u);
    EXPECT_EQ(seen.values[0].userInfo.at("page").intValue(), 2);
}
