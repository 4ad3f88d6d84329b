#include "platform/core/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "platform/core/PendingWork.h"

namespace core {

namespace {
bool modeAllows(Mode current, Mode timerMode)
{
    return timerMode == Mode::Common || timerMode == current;
}

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

namespace {
// The thread that runs static initialisation, which is the one that runs main(). A worker that
// happens to touch the loop first (posting a reply) must not become the main thread.
const std::thread::id g_startThread = std::this_thread::get_id();
} // namespace

RunLoop::RunLoop()
    : m_clock(std::make_shared<RealClock>())
    // Created during static initialisation, before g_startThread is set: that is the start thread.
    , m_thread(g_startThread == std::thread::id() ? std::this_thread::get_id() : g_startThread)
{
}

RunLoop& RunLoop::main()
{
    static RunLoop* loop = new RunLoop(); // never destroyed: worker threads may post at exit
    return *loop;
}

bool RunLoop::isMainThread()
{
    return std::this_thread::get_id() == main().m_thread;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock)
{
    std::lock_guard g(m_mutex);
    m_clock = std::move(clock);
}

std::shared_ptr<VirtualClock> RunLoop::useVirtualClock(Seconds start)
{
    auto clock = std::make_shared<VirtualClock>(start);
    setClock(clock);
    return clock;
}

void RunLoop::post(Task task)
{
    if (!task)
        return;
    {
        std::lock_guard g(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_all();
}

void RunLoop::postAfter(Seconds delay, Task task)
{
    if (!task)
        return;
    if (isMainThread()) {
        addDueTask(clock().now() + delay, std::move(task));
        return;
    }
    // The due time is read now, from the clock as it is now; the timer is added on the main
    // thread, where a waiting turn learns of it through the post.
    std::shared_ptr<Clock> clock;
    {
        std::lock_guard g(m_mutex);
        clock = m_clock;
    }
    post([this, due = clock->now() + delay, task = std::move(task)]() mutable { addDueTask(due, std::move(task)); });
}

void RunLoop::addDueTask(Seconds due, Task task)
{
    auto timer = std::make_shared<Timer>(0, false, [task = std::move(task)](Timer&) { task(); }, Mode::Common);
    timer->m_fireDate = due;
    addTimer(std::move(timer));
}

namespace {
// The live mode scopes, oldest first. A list rather than a saved mode each: nested drags end as
// their fingers lift, in any order, and the loop must leave Tracking once the last has ended.
// Main thread only.
std::vector<const RunLoop::ModeScope*>& heldModes()
{
    static auto* held = new std::vector<const RunLoop::ModeScope*>;
    return *held;
}
} // namespace

RunLoop::ModeScope::ModeScope(Mode mode)
    : m_saved(mode)
{
    LM_ASSERT_MAIN();
    heldModes().push_back(this);
    RunLoop::main().m_mode = mode;
}

RunLoop::ModeScope::~ModeScope()
{
    auto& held = heldModes();
    std::erase(held, this);
    RunLoop::main().m_mode = held.empty() ? Mode::Default : held.back()->m_saved;
}

void RunLoop::addTimer(std::shared_ptr<Timer> timer)
{
    std::lock_guard g(m_mutex);
    timer->m_seq = ++m_timerSeq;
    m_timers.push_back(std::move(timer));
    m_wake.notify_all();
}

void RunLoop::removeTimer(const Timer* timer)
{
    std::lock_guard g(m_mutex);
    std::erase_if(m_timers, [timer](const auto& t) { return t.get() == timer; });
}

size_t RunLoop::pendingTimerCount() const
{
    std::lock_guard g(m_mutex);
    return m_timers.size();
}

// Earliest due timer allowed in the current mode; ties go to the one scheduled first.
std::shared_ptr<Timer> RunLoop::nextDueTimer(Seconds at) const
{
    std::lock_guard g(m_mutex);
    std::shared_ptr<Timer> best;
    for (const auto& t : m_timers) {
        if (!t->m_valid || !modeAllows(m_mode, t->m_mode) || t->m_fireDate > at)
            continue;
        if (!best || t->m_fireDate < best->m_fireDate || (t->m_fireDate == best->m_fireDate && t->m_seq < best->m_seq))
            best = t;
    }
    return best;
}

std::shared_ptr<Timer> RunLoop::earliestTimer() const
{
    std::lock_guard g(m_mutex);
    std::shared_ptr<Timer> best;
    for (const auto& t : m_timers) {
        if (t->m_valid && modeAllows(m_mode, t->m_mode) && (!best || t->m_fireDate < best->m_fireDate))
            best = t;
    }
    return best;
}

bool RunLoop::runTasks()
{
    std::deque<Task> batch;
    {
        std::lock_guard g(m_mutex);
        batch.swap(m_tasks);
    }
    for (auto& task : batch)
        task();
    return !batch.empty();
}

bool RunLoop::fireDueTimers()
{
    // Only timers due at the start of this turn; one that reschedules itself to now waits a turn.
    const Seconds at = clock().now();
    bool fired = false;
    std::vector<uint64_t> seen;
    while (auto t = nextDueTimer(at)) {
        if (std::find(seen.begin(), seen.end(), t->m_seq) != seen.end())
            break;
        seen.push_back(t->m_seq);
        t->fireScheduled();
        fired = true;
    }
    return fired;
}

RunLoop::SourceId RunLoop::addSource(std::function<bool(bool)> poll, Seconds pace)
{
    LM_ASSERT_MAIN();
    auto source = std::make_shared<Source>(Source{++m_sourceSeq, std::move(poll), std::max(pace, 0.001)});
    m_sources.push_back(source);
    return source->id;
}

void RunLoop::removeSource(SourceId id)
{
    LM_ASSERT_MAIN();
    std::erase_if(m_sources, [id](const auto& s) { return s->id == id; });
}

bool RunLoop::pollSources(bool turnDidWork)
{
    bool did = false;
    // A poll may add or remove sources (a window closing).
    for (auto& source : std::vector<std::shared_ptr<Source>>(m_sources)) {
        if (source->polling || std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end())
            continue;
        source->polling = true;
        did = source->poll(turnDidWork) || did;
        source->polling = false;
    }
    return did;
}

Seconds RunLoop::sourcePace() const
{
    Seconds pace = std::numeric_limits<Seconds>::infinity();
    for (const auto& s : m_sources)
        pace = std::min(pace, s->pace);
    return pace;
}

bool RunLoop::runOnce(Seconds maxWait)
{
    LM_ASSERT_MAIN();
    bool did = runTasks();
    did = fireDueTimers() || did;
    did = pollSources(did) || did;
    if (did || maxWait <= 0)
        return did;

    Seconds wait = std::min(maxWait, sourcePace());
    if (!clock().isVirtual()) {
        if (auto t = earliestTimer())
            wait = std::clamp(t->fireDate() - clock().now(), 0.0, wait);
    }
    {
        std::unique_lock lk(m_mutex);
        m_wake.wait_for(lk, std::chrono::duration<double>(wait), [this] { return !m_tasks.empty() || m_stopped; });
    }
    did = runTasks();
    did = fireDueTimers() || did;
    did = pollSources(did) || did;
    return did;
}

void RunLoop::runUntilIdle()
{
    // A task that reposts itself forever would never let this return; bound it.
    for (int i = 0; i < 100000; ++i) {
        if (!runOnce(0))
            return;
    }
}

bool RunLoop::runUntil(const std::function<bool()>& pred, Seconds timeout)
{
    LM_ASSERT_MAIN();
    const double deadline = steadySeconds() + timeout;
    while (!pred()) {
        const double left = deadline - steadySeconds();
        if (left <= 0)
            return pred();
        runOnce(std::min(left, 0.05));
    }
    return true;
}

bool RunLoop::runUntilQuiet(Seconds quiet, Seconds limit)
{
    LM_ASSERT_MAIN();
    const double end = steadySeconds() + limit;
    double lastWork = steadySeconds();
    while (steadySeconds() - lastWork < quiet) {
        if (steadySeconds() >= end)
            return false;
        if (runOnce(0.05) || PendingWork::countForScreen() > 0)
            lastWork = steadySeconds();
    }
    return true;
}

void RunLoop::advance(Seconds dt)
{
    LM_ASSERT_MAIN();
    auto* virt = dynamic_cast<VirtualClock*>(m_clock.get());
    LM_VERIFY(virt && "advance() needs a virtual clock");
    if (!virt)
        return;
    auto keepClock = m_clock;
    const Seconds target = virt->now() + dt;
    for (;;) {
        runUntilIdle();
        auto t = nextDueTimer(target);
        if (!t)
            break;
        virt->set(std::max(virt->now(), t->fireDate()));
        t->fireScheduled();
    }
    virt->set(target);
    runUntilIdle();
}

void RunLoop::run()
{
    LM_ASSERT_MAIN();
    m_stopped = false;
    // Nothing to do is a reason to sleep until a task, a timer or stop(), not to look again.
    while (!m_stopped)
        runOnce(3600);
}

void RunLoop::stop()
{
    {
        std::lock_guard g(m_mutex);
        m_stopped = true;
    }
    m_wake.notify_all();
}

void RunLoop::reset()
{
    std::deque<Task> tasks;
    std::vector<std::shared_ptr<Timer>> timers;
    {
        std::lock_guard g(m_mutex);
        tasks.swap(m_tasks);
        timers.swap(m_timers);
        m_clock = std::make_shared<RealClock>();
        m_thread = std::this_thread::get_id();
        m_mode = Mode::Default;
        m_stopped = false;
    }
    heldModes().clear();
    m_sources.clear();
    for (auto& t : timers)
        t->m_valid = false;
    // tasks and timers are destroyed here, outside the lock: their captures may post.
}

Timer::Timer(Seconds interval, bool repeats, Callback callback, Mode mode)
    : m_interval(interval)
    , m_repeats(repeats)
    , m_callback(std::move(callback))
    , m_mode(mode)
{
}

std::shared_ptr<Timer> Timer::schedule(Seconds interval, bool repeats, Callback callback, Mode mode)
{
    LM_ASSERT_MAIN();
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(callback), mode);
    timer->m_fireDate = RunLoop::main().clock().now() + interval;
    RunLoop::main().addTimer(timer);
    return timer;
}

void Timer::invalidate()
{
    LM_ASSERT_MAIN();
    if (!m_valid)
        return;
    m_valid = false;
    RunLoop::main().removeTimer(this);
}

void Timer::fireScheduled()
{
    auto self = shared_from_this();
    if (!m_repeats || m_interval <= 0) {
        invalidate();
    } else {
        m_fireDate += m_interval;
        const Seconds now = RunLoop::main().clock().now();
        if (m_fireDate <= now && !RunLoop::main().clock().isVirtual()) {
            // Missed fires on a real clock are skipped, not replayed in a burst.
            m_fireDate = now + m_interval;
        }
    }
    if (m_callback)
        m_callback(*this);
}

void Timer::fire()
{
    LM_ASSERT_MAIN();
    auto self = shared_from_this();
    if (!m_repeats)
        invalidate();
    if (m_callback)
        m_callback(*this);
}

} // namespace core
