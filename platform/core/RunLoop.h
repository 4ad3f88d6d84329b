#pragma once

#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Assert.h"
#include "platform/core/Clock.h"

namespace core {

class Timer;

// Run-loop modes: timers scheduled for Default do not fire while a drag holds the loop in
// Tracking; Common timers fire in both. Posted tasks run in every mode.
enum class Mode { Default, Tracking, Common };

// The main run loop: every UI call, completion and observation runs on it.
//   RunLoop::main().post([] { refresh(); });      // from any thread, runs on the next turn
//   RunLoop::main().runUntil([&] { return done; }, 5);
// post() is thread-safe; everything else belongs to the main thread. The run* calls may be
// nested (a task may spin the loop in place). Timers read the loop's clock; with a
// VirtualClock time only moves through advance(), which fires due timers in order.
class RunLoop {
public:
    using Task = std::function<void()>;

    static RunLoop& main();
    static bool isMainThread();

    Clock& clock() const { return *m_clock; }
    void setClock(std::shared_ptr<Clock> clock);
    // Installs a VirtualClock and returns it.
    std::shared_ptr<VirtualClock> useVirtualClock(Seconds start = 1'700'000'000.0);

    void post(Task task);
    // A due task: runs task on this loop once delay seconds of its clock have passed since the
    // call, from any thread. No thread waits for it: it is a one-shot Common timer, so the clock
    // (a test's virtual one too) drives it like any timer, and reset() drops it.
    //   RunLoop::main().postAfter(30, [] { trim(); });
    void postAfter(Seconds delay, Task task);

    Mode currentMode() const { return m_mode; }
    // Holds the loop in a mode while alive (a drag: Tracking); the newest live one's mode wins.
    class ModeScope {
    public:
        explicit ModeScope(Mode mode);
        ~ModeScope();
        ModeScope(const ModeScope&) = delete;
        ModeScope& operator=(const ModeScope&) = delete;

    private:
        Mode m_saved; // the mode this scope holds
    };

    // One turn: the tasks posted so far, then the timers due now. Waits up to maxWait real
    // seconds for work when there was none. Returns whether anything ran.
    bool runOnce(Seconds maxWait = 0);
    // Turns until no task is queued and no timer is due, without moving time.
    void runUntilIdle();
    // Turns until pred holds or timeout real seconds pass; returns pred().
    bool runUntil(const std::function<bool()>& pred, Seconds timeout = 10);
    // Turns until the screen has settled: for quiet real seconds nothing ran and no work a
    // screen waits for was out (PendingWork::countForScreen; a background connection is not
    // waited for). False when limit real seconds pass first.
    bool runUntilQuiet(Seconds quiet, Seconds limit);
    // Virtual clock only: moves time forward by dt, firing every timer due on the way in order.
    void advance(Seconds dt);
    // Runs until stop(); the program's loop.
    void run();
    void stop();

    // Something outside the loop's queue that it polls (a display's input events): poll runs
    // at the end of every turn, told whether the turn ran anything, and says whether it did
    // anything itself. While a source is attached, a waiting turn wakes at least every pace
    // seconds to poll. A source is not polled again from inside its own poll. Main thread only.
    using SourceId = uint64_t;
    SourceId addSource(std::function<bool(bool turnDidWork)> poll, Seconds pace);
    void removeSource(SourceId id);

    // Test support: drops queued tasks, timers and sources, installs the real clock and makes
    // the calling thread the main thread.
    void reset();

    size_t pendingTimerCount() const;

private:
    friend class Timer;
    RunLoop();
    void addTimer(std::shared_ptr<Timer> timer);
    void addDueTask(Seconds due, Task task);
    void removeTimer(const Timer* timer);
    std::shared_ptr<Timer> nextDueTimer(Seconds at) const;
    std::shared_ptr<Timer> earliestTimer() const;
    bool runTasks();
    bool fireDueTimers();
    bool pollSources(bool turnDidWork);
    Seconds sourcePace() const;

    struct Source {
        SourceId id;
        std::function<bool(bool)> poll;
        Seconds pace;
        bool polling = false;
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    std::vector<std::shared_ptr<Timer>> m_timers;
    std::shared_ptr<Clock> m_clock;
    std::thread::id m_thread;
    Mode m_mode = Mode::Default;
    bool m_stopped = false;
    uint64_t m_timerSeq = 0;
    std::vector<std::shared_ptr<Source>> m_sources; // main thread only
    SourceId m_sourceSeq = 0;
};

// A timer on the main run loop. The loop holds it until it is invalidated (a one-shot timer
// invalidates itself before its callback runs), so drop your handle and invalidate() to stop it.
//   auto t = Timer::schedule(4.5, true, core::guarded(weak, [this](Timer&) { nextPage(); }));
// Main thread only.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> schedule(Seconds interval, bool repeats, Callback callback, Mode mode = Mode::Default);

    void invalidate();
    bool isValid() const { return m_valid; }
    bool repeats() const { return m_repeats; }
    Seconds interval() const { return m_interval; }
    Seconds fireDate() const { return m_fireDate; }
    void setFireDate(Seconds date) { m_fireDate = date; }
    Mode mode() const { return m_mode; }
    // Fires now; a one-shot timer is invalidated, a repeating one keeps its schedule.
    void fire();

    Timer(Seconds interval, bool repeats, Callback callback, Mode mode);

private:
    friend class RunLoop;
    void fireScheduled();

    Seconds m_interval;
    bool m_repeats;
    Callback m_callback;
    Mode m_mode;
    Seconds m_fireDate = 0;
    bool m_valid = true;
    uint64_t m_seq = 0;
};

} // namespace core
