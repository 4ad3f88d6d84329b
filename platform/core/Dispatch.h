#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/Clock.h"

namespace core {

// A queue of work: serial (one private thread, tasks in order), the global concurrent pool,
// or the main queue (the main run loop).
//   static DispatchQueue q = DispatchQueue::serial("connectPushQueue");
//   q.async([] { connect(); });
// async() and after() are thread-safe. sync() on the main queue from the main thread runs inline,
// so it never deadlocks. Destroying a serial queue runs what is queued, then joins its thread; its
// delayed tasks not yet due are dropped.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    using Task = std::function<void()>;
    virtual ~DispatchQueue() = default;

    static std::shared_ptr<DispatchQueue> serial(std::string label);
    static DispatchQueue& global();
    static DispatchQueue& mainQueue();

    virtual void async(Task task) = 0;
    virtual void sync(Task task);
    // Queues task once delay seconds of the main loop's clock have passed: a due task of the
    // main loop (RunLoop::postAfter), so no thread waits meanwhile and a test's clock drives it.
    // The main and global queues live for ever; any other is followed through its shared owners,
    // so one let go first drops the task. A queue no shared_ptr owns cannot be followed to its
    // end: its delayed tasks are dropped at once.
    void after(Seconds delay, Task task);
    const std::string& label() const { return m_label; }
    virtual bool isCurrent() const = 0;

protected:
    explicit DispatchQueue(std::string label) : m_label(std::move(label)) {}

private:
    std::string m_label;
    bool m_forever = false; // the main and the global queue: never destroyed
};

// Counts outstanding work; notify() runs a task on a queue once the count falls to zero.
class DispatchGroup {
public:
    void enter();
    void leave();
    void async(DispatchQueue& queue, std::function<void()> task);
    void notify(DispatchQueue& queue, std::function<void()> task);
    // Blocks (real time) until the count is zero or timeout passes; returns whether it reached zero.
    bool wait(Seconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_count = 0;
    std::vector<std::pair<DispatchQueue*, std::function<void()>>> m_notify;
};

inline void dispatchMainAsync(std::function<void()> task) { DispatchQueue::mainQueue().async(std::move(task)); }
inline void dispatchMainSync(std::function<void()> task) { DispatchQueue::mainQueue().sync(std::move(task)); }

} // namespace core
