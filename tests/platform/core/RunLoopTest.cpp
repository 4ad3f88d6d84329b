#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/PendingWork.h"
#include "platform/core/RunLoop.h"
#include "testing/Fresh.h"

using namespace core;

class RunLoopTest : public lmtest::Fresh {};

TEST_F(RunLoopTest, PostedTasksRunOnTheNextTurnInOrder)
{
    std::vector<int> order;
    loop().post([&] {
        order.push_back(1);
        loop().post([&] { order.push_back(3); });
    });
    loop().post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    loop().runOnce();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    loop().runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(RunLoopTest, TimersAndDelayedCallsFireInTimeOrderOnTheVirtualClock)
{
    std::vector<std::string> log;
    const Seconds start = now();
    auto rep = Timer::schedule(1.0, true, [&](Timer&) { log.push_back("rep@" + std::to_string(int(now() - start))); });
    auto once = Timer::schedule(2.5, false, [&](Timer&) { log.push_back("once"); });
    Timer::schedule(1.5, false, [&](Timer&) { log.push_back("delay"); });

    advance(3.0);
    EXPECT_EQ(log, (std::vector<std::string>{"rep@1", "delay", "rep@2", "once", "rep@3"}));
    EXPECT_FALSE(once->isValid());
    EXPECT_DOUBLE_EQ(now() - start, 3.0);

    rep->invalidate();
    advance(5.0);
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(RunLoopTest, DefaultModeTimersWaitWhileTrackingButCommonOnesFire)
{
    int def = 0, common = 0;
    Timer::schedule(1, false, [&](Timer&) { ++def; });
    Timer::schedule(1, false, [&](Timer&) { ++common; }, Mode::Common);
    {
        RunLoop::ModeScope drag(Mode::Tracking);
        advance(2);
        EXPECT_EQ(def, 0);
        EXPECT_EQ(common, 1);
    }
    loop().runUntilIdle();
    EXPECT_EQ(def, 1);
}

// Two drags under way end in either order: the loop stays in Tracking while either lasts and is
// back in Default, with its timers firing, once both have ended.
TEST_F(RunLoopTest, ModeScopesEndingInEitherOrderLeaveTheLoopInDefault)
{
    for (const bool firstEndsFirst : {true, false}) {
        SCOPED_TRACE(firstEndsFirst);
        int fired = 0;
        Timer::schedule(1, false, [&](Timer&) { ++fired; });
        auto first = std::make_unique<RunLoop::ModeScope>(Mode::Tracking);
        auto second = std::make_unique<RunLoop::ModeScope>(Mode::Tracking);
        (firstEndsFirst ? first : second).reset();
        EXPECT_EQ(loop().currentMode(), Mode::Tracking);
        advance(2);
        EXPECT_EQ(fired, 0);
        (firstEndsFirst ? second : first).reset();
        EXPECT_EQ(loop().currentMode(), Mode::Default);
        loop().runUntilIdle();
        EXPECT_EQ(fired, 1);
    }
}

TEST_F(RunLoopTest, RunUntilWaitsForWorkPostedFromOtherThreads)
{
    std::atomic<bool> done = false;
    DispatchQueue::global().async([&] { dispatchMainAsync([&] { done = true; }); });
    holdClockUntil([&] { return done.load(); });
}

// A display's event queue: polled after each turn (told whether the turn worked) and again
// after a waiting turn's wait, never re-entered from its own poll, and gone once removed.
TEST_F(RunLoopTest, SourcesArePolledEachTurnButNotFromTheirOwnPoll)
{
    std::vector<bool> turns;
    int events = 0;
    const auto id = loop().addSource([&](bool turnDidWork) {
        turns.push_back(turnDidWork);
        loop().runOnce(0); // a handler that spins the loop in place does not poll again
        return events > 0 && events-- > 0;
    }, 0.01);
    loop().post([] {});
    EXPECT_TRUE(loop().runOnce());
    EXPECT_FALSE(loop().runOnce());
    EXPECT_EQ(turns, (std::vector<bool>{true, false}));

    loop().removeSource(id);
    loop().runOnce();
    EXPECT_EQ(turns.size(), 2u);

    // An idle turn that waits polls before and after its wait; the second poll finds the event.
    int polls = 0;
    loop().addSource([&](bool) { return ++polls == 2; }, 0.01);
    EXPECT_TRUE(loop().runOnce(1));
    EXPECT_EQ(polls, 2);
}

TEST_F(RunLoopTest, SyncToMainFromMainRunsInlineAndFromAWorkerWaits)
{
    int x = 0;
    dispatchMainSync([&] { x = 1; });
    EXPECT_EQ(x, 1);

    std::atomic<bool> workerDone = false;
    std::thread worker([&] {
        dispatchMainSync([&] { x = 2; });
        workerDone = true;
    });
    holdClockUntil([&] { return workerDone.load(); });
    worker.join();
    EXPECT_EQ(x, 2);
}

TEST_F(RunLoopTest, SerialQueueKeepsOrderAndGroupNotifiesOnMain)
{
    auto q = DispatchQueue::serial("test.serial");
    std::vector<int> seen;
    DispatchGroup group;
    for (int i = 0; i < 50; ++i)
        group.async(*q, [&seen, i] { seen.push_back(i); });
    bool notified = false;
    group.notify(DispatchQueue::mainQueue(), [&] { notified = true; });
    holdClockUntil([&] { return notified; });
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[i], i);
}

TEST_F(RunLoopTest, ASerialQueueReleasedInsideItsOwnTaskStillRunsWhatIsQueued)
{
    auto q = DispatchQueue::serial("test.self-release");
    std::atomic<int> ran = 0;
    std::promise<void> release;
    auto released = release.get_future().share();
    // The first task ends up holding the last reference, as a completion that captured its queue does.
    q->async([q, released, &ran]() mutable {
        released.wait();
        q.reset();
        ++ran;
    });
    q->async([&ran] { ++ran; });
    q.reset();
    release.set_value();
    holdClockUntil([&] { return ran == 2; });
}

TEST_F(RunLoopTest, DelayedTasksAreDueOnTheLoopClockAndRunOnTheirQueueHoldingNoThreadMeanwhile)
{
    auto serial = DispatchQueue::serial("test.after");
    auto gone = DispatchQueue::serial("test.after-gone");
    std::atomic<int> onMain = 0, onSerial = 0, askedByWorker = 0, onGone = 0, onGlobal = 0;
    // Each counts only where it belongs: a task run by the main thread for its queue is wrong.
    auto countOn = [](DispatchQueue& q, std::atomic<int>& n) { return [&q, &n] { n += q.isCurrent() ? 1 : 100; }; };
    DispatchQueue::mainQueue().after(0.3, countOn(DispatchQueue::mainQueue(), onMain));
    serial->after(0.3, countOn(*serial, onSerial));
    DispatchQueue::global().after(0.3, countOn(DispatchQueue::global(), onGlobal));
    gone->after(0.3, [&] { ++onGone; });
    gone.reset();
    // Asked from a worker, the delay counts from the ask, not from the main loop's next turn.
    std::promise<void> asked;
    DispatchQueue::global().async([&] {
        serial->after(0.3, countOn(*serial, askedByWorker));
        asked.set_value();
    });
    asked.get_future().wait();
    m_clock->set(now() + 0.2);

    // The serial queue's thread is free: it runs new work while its delayed task waits.
    int seen = -1;
    serial->sync([&] { seen = onSerial; });
    EXPECT_EQ(seen, 0);
    advance(0.09);
    EXPECT_EQ(onMain + onSerial + askedByWorker + onGlobal, 0);
    advance(0.01);
    EXPECT_EQ(onMain, 1) << "the main queue's runs as it falls due";
    holdClockUntil([&] { return onSerial != 0 && askedByWorker != 0 && onGlobal != 0; });
    EXPECT_EQ(onSerial, 1) << "a serial queue's delayed task runs on its thread";
    EXPECT_EQ(askedByWorker, 1);
    EXPECT_EQ(onGlobal, 1);
    EXPECT_EQ(onGone, 0) << "a queue let go drops what was not yet due";
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

// A queue of the caller's own, run where it is handed work.
class InlineQueue final : public DispatchQueue {
public:
    InlineQueue() : DispatchQueue("test.inline") {}
    void async(Task task) override { task(); }
    bool isCurrent() const override { return false; }
};

TEST_F(RunLoopTest, ADelayedTaskOfAQueueNoSharedPointerOwnsIsDroppedNotRunOnItsRemains)
{
    int ran = 0;
    {
        auto owned = std::make_unique<InlineQueue>();
        owned->after(0.3, [&] { ++ran; });
        InlineQueue onStack;
        onStack.after(0.3, [&] { ++ran; });
    }
    EXPECT_EQ(loop().pendingTimerCount(), 0u) << "nothing waits to touch a queue whose end cannot be seen";
    advance(1);
    EXPECT_EQ(ran, 0);

    auto shared = std::make_shared<InlineQueue>();
    shared->after(0.3, [&] { ++ran; });
    advance(0.3);
    EXPECT_EQ(ran, 1) << "a shared queue still alive runs it";
}

TEST_F(RunLoopTest, PendingWorkEndsWhenTheLastHandleGoesAndSaysWhatIsOut)
{
    const int before = PendingWork::count();
    auto decode = PendingWork::start("decode a.png");
    auto handle = PendingWork::start("GET /b.json");
    const auto out = PendingWork::labels();
    ASSERT_EQ(out.size(), size_t(before) + 2);
    EXPECT_EQ(std::vector(out.end() - 2, out.end()), (std::vector<std::string>{"decode a.png", "GET /b.json"})) << "oldest first";
    DispatchQueue::global().async([pending = handle] { dispatchMainAsync([pending] {}); });
    handle.reset();
    EXPECT_GE(PendingWork::count(), before);
    decode.reset();
    holdClockUntil([&] { return PendingWork::count() == before; });
    EXPECT_EQ(PendingWork::labels().size(), size_t(before));

    // A connection in the background is out for the clock, not for the screen.
    const int onScreen = PendingWork::countForScreen();
    auto handshake = PendingWork::startInBackground("MQTT handshake");
    auto reply = PendingWork::start("GET /c.json");
    EXPECT_EQ(PendingWork::count(), before + 2);
    EXPECT_EQ(PendingWork::countForScreen(), onScreen + 1);
    reply.reset();
    EXPECT_EQ(PendingWork::countForScreen(), onScreen);
    EXPECT_EQ(PendingWork::labels().back(), "MQTT handshake");
    handshake.reset();
    EXPECT_EQ(PendingWork::count(), before);
}
