/*
 * Implements the operation state machine and the queue that starts operations on the main thread.
 * Each Operation guards its state, cancelled flag and queue link with its own mutex. Transitions
 * that free or need a slot (finish, suspend, unsuspend) ask the queue to reschedule. The queue
 * never starts work inline: scheduleLater posts at most one schedule() pass at a time, and that
 * pass moves ready operations to executing through begin(), then calls their main() outside any
 * lock.
 */
#include "platform/net/Operation.h"

#include "platform/core/Guard.h"
#include "platform/core/RunLoop.h"

namespace net {

Operation::State Operation::state() const
{
    std::lock_guard g(m_mutex);
    return m_state;
}

bool Operation::isCancelled() const
{
    std::lock_guard g(m_mutex);
    return m_cancelled;
}

bool Operation::begin()
{
    std::lock_guard g(m_mutex);
    // Only a ready, uncancelled operation begins; m_wasStarted then stays set, so addOperation
    // refuses it afterwards.
    if (m_state != State::Ready || m_cancelled)
        return false;
    m_state = State::Executing;
    m_wasStarted = true;
    return true;
}

void Operation::start()
{
    if (!begin())
        return;
    // Holds a strong reference while main() runs, so dropping the last outside reference inside
    // main() cannot destroy the object mid-call.
    auto self = shared_from_this();
    main();
}

void Operation::cancel()
{
    markCancelled();
}

bool Operation::markCancelled()
{
    {
        std::lock_guard g(m_mutex);
        // A second cancel, or one after finish, answers false, so a subclass reports cancellation
        // only once.
        if (m_cancelled || m_state == State::Finished)
            return false;
        m_cancelled = true;
    }
    return true;
}

void Operation::finish()
{
    {
        std::lock_guard g(m_mutex);
        // A repeated finish returns here, so the queue is notified only once.
        if (m_state == State::Finished)
            return;
        m_state = State::Finished;
    }
    notifyQueue();
}

bool Operation::suspend()
{
    {
        std::lock_guard g(m_mutex);
        // A cancelled operation cannot pause; a paused one stops counting toward the queue's
        // running total, hence the notify.
        if (m_cancelled || (m_state != State::Executing && m_state != State::Ready))
            return false;
        m_state = State::Paused;
    }
    notifyQueue();
    return true;
}

bool Operation::unsuspend()
{
    bool standalone;
    {
        std::lock_guard g(m_mutex);
        if (m_state != State::Paused)
            return false;
        m_state = State::Ready;
        // Expired both when never queued and when the queue is gone; either way the operation
        // restarts by itself.
        standalone = m_queue.expired();
    }
    if (standalone) {
        // Outside a queue a resumed operation runs again as soon as the main loop turns.
        core::RunLoop::main().post(core::guarded(weak_from_this(), [this] { start(); }));
    } else {
        notifyQueue();
    }
    return true;
}

void Operation::notifyQueue()
{
    std::shared_ptr<OperationQueue> queue;
    {
        std::lock_guard g(m_mutex);
        // Only the weak link is read under this mutex; the queue is called after it is released.
        queue = m_queue.lock();
    }
    if (queue)
        queue->scheduleLater();
}

std::shared_ptr<OperationQueue> OperationQueue::create(int width)
{
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<OperationQueue>(new OperationQueue(width));
}

void OperationQueue::addOperation(std::shared_ptr<Operation> op)
{
    if (!op)
        return;
    {
        std::lock_guard g(op->m_mutex);
        // Refuses an operation that is in a live queue or has ever begun.
        if (!op->m_queue.expired() || op->m_wasStarted)
            return; // an operation runs once, in one queue
        op->m_queue = weak_from_this();
    }
    {
        std::lock_guard g(m_mutex);
        m_ops.push_back(std::move(op));
    }
    scheduleLater();
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    std::lock_guard g(m_mutex);
    std::vector<std::shared_ptr<Operation>> out;
    for (const auto& op : m_ops)
        if (!op->isFinished())
            out.push_back(op);
    return out;
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard g(m_mutex);
    return m_width;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    {
        std::lock_guard g(m_mutex);
        m_width = count;
    }
    scheduleLater();
}

void OperationQueue::cancelAllOperations()
{
    // Works on a snapshot from operations(), so each cancel() runs without the queue's mutex held.
    for (const auto& op : operations())
        op->cancel();
}

void OperationQueue::scheduleLater()
{
    // Starting always waits for a main-loop turn, so an operation added and paused at once never
    // starts. One pass a turn looks at every operation, so thousands added at once cost one pass.
    if (m_schedulePosted.exchange(true))
        return;
    core::RunLoop::main().post([self = shared_from_this()] { self->schedule(); });
}

void OperationQueue::schedule()
{
    // Cleared before the pass, so an add or finish during a main() below posts a fresh pass.
    m_schedulePosted = false;
    std::vector<std::shared_ptr<Operation>> starting;
    {
        std::lock_guard g(m_mutex);
        std::erase_if(m_ops, [](const auto& op) { return op->isFinished(); });
        size_t running = 0;
        for (const auto& op : m_ops)
            running += op->isExecuting() ? 1 : 0;
        // With width 2, one executing and three ready, the first ready one begins, running reaches
        // 2 and the loop stops. Width 0 starts nothing and -1 never stops. Paused, cancelled or
        // executing ones fail begin() and are passed over.
        for (const auto& op : m_ops) {
            if (m_width >= 0 && running >= size_t(m_width))
                break;
            if (op->begin()) {
                starting.push_back(op);
                ++running;
            }
        }
    }
    // Called after the lock is released, because main() may call addOperation, which takes this
    // mutex.
    for (const auto& op : starting)
        op->main();
}

} // namespace net
