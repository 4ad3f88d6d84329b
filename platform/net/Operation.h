#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace net {

class OperationQueue;

// A unit of network work that an OperationQueue starts when it has room: a request or a download.
//   queue->addOperation(op);   // starts on a later main-loop turn
//   op->cancel();              // its completion still runs once, with a Cancelled error
// States: ready -> executing -> finished, and executing <-> paused for those that can pause. A paused
// operation holds no place in its queue. start() and the subclass hooks run on the main thread;
// cancel() may be called from any thread. Destroying an operation that is running does not stop it:
// the queue and the transfer keep it alive until it finishes.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    enum class State { Ready, Executing, Paused, Finished };

    virtual ~Operation() = default;

    // Runs the operation now, outside any queue; does nothing unless it is ready.
    void start();
    // Marks the operation cancelled; a subclass stops its work and reports.
    virtual void cancel();

    State state() const;
    bool isReady() const { return state() == State::Ready; }
    bool isExecuting() const { return state() == State::Executing; }
    bool isPaused() const { return state() == State::Paused; }
    bool isFinished() const { return state() == State::Finished; }
    bool isCancelled() const;

protected:
    // This operation as the weak handle of a derived type that a callback may outlive it with.
    template <class T>
    std::weak_ptr<T> weakSelf() const
    {
        return std::static_pointer_cast<T>(std::const_pointer_cast<Operation>(weak_from_this().lock()));
    }
    // Begins the work (main thread). The subclass calls finish() when it is done.
    virtual void main() = 0;
    void finish();
    // Executing or ready -> paused; answers whether the state changed.
    bool suspend();
    // Paused -> ready, then runs again when its queue (or, outside a queue, this call) lets it.
    bool unsuspend();
    // Ready or executing or paused -> finished, marked cancelled; answers whether it changed.
    bool markCancelled();

private:
    friend class OperationQueue;
    bool begin(); // ready -> executing
    void notifyQueue();

    mutable std::mutex m_mutex;
    State m_state = State::Ready;
    bool m_cancelled = false;
    bool m_wasStarted = false;
    std::weak_ptr<OperationQueue> m_queue;
};

// Runs at most maxConcurrentOperationCount operations at once (-1: no limit), in the order added.
//   auto queue = OperationQueue::create(5);
//   queue->addOperation(download);
// Thread-safe; operations start on the main thread. A queue lives until its pending starts have run;
// once it is gone, running operations finish on their own and those not yet started are dropped.
class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    static std::shared_ptr<OperationQueue> create(int maxConcurrentOperationCount = -1);

    void addOperation(std::shared_ptr<Operation> op);
    // The operations added and not yet finished.
    std::vector<std::shared_ptr<Operation>> operations() const;
    size_t operationCount() const { return operations().size(); }
    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);
    void cancelAllOperations();

private:
    friend class Operation;
    explicit OperationQueue(int width) : m_width(width) {}
    // Starts ready operations while there is room; runs on the main thread.
    void schedule();
    void scheduleLater();

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Operation>> m_ops;
    int m_width;
    std::atomic<bool> m_schedulePosted = false;
};

} // namespace net
