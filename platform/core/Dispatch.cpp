#include "platform/core/Dispatch.h"

#include <algorithm>
#include <future>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/core/ThreadName.h"

namespace core {

namespace {

thread_local const DispatchQueue* t_current = nullptr;

// A set of threads draining one task list; serial queues use a single thread. The list lives apart
// from this object, so a queue whose last owner lets go inside one of its own tasks ends cleanly:
// that thread is let go instead of joined (a thread cannot join itself) and finishes the list alone.
class Workers {
public:
    Workers(const DispatchQueue* owner, size_t threads)
        : m_state(std::make_shared<State>())
    {
        for (size_t i = 0; i < threads; ++i)
            m_threads.emplace_back([state = m_state, owner, name = owner->label()] {
                setCurrentThreadName(name);
                loop(*state, owner);
            });
    }
    ~Workers()
    {
        {
            std::lock_guard g(m_state->mutex);
            m_state->closing = true;
        }
        m_state->cv.notify_all();
        for (auto& t : m_threads) {
            if (t.get_id() == std::this_thread::get_id())
                t.detach();
            else
                t.join();
        }
    }
    void push(std::function<void()> task)
    {
        {
            std::lock_guard g(m_state->mutex);
            m_state->tasks.push_back(std::move(task));
        }
        m_state->cv.notify_one();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::function<void()>> tasks;
        bool closing = false;
    };

    static void loop(State& state, const DispatchQueue* owner)
    {
        t_current = owner;
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lk(state.mutex);
                state.cv.wait(lk, [&] { return state.closing || !state.tasks.empty(); });
                if (state.tasks.empty())
                    return;
                task = std::move(state.tasks.front());
                state.tasks.pop_front();
            }
            task();
        }
    }

    std::shared_ptr<State> m_state;
    std::vector<std::thread> m_threads;
};

class ThreadQueue final : public DispatchQueue {
public:
    ThreadQueue(std::string label, size_t threads)
        : DispatchQueue(std::move(label))
        , m_workers(this, threads)
    {
    }
    void async(Task task) override
    {
        if (task)
            m_workers.push(std::move(task));
    }
    bool isCurrent() const override { return t_current == this; }

private:
    Workers m_workers;
};

class MainQueue final : public DispatchQueue {
public:
    MainQueue() : DispatchQueue("main") {}
    void async(Task task) override { RunLoop::main().post(std::move(task)); }
    bool isCurrent() const override { return RunLoop::isMainThread(); }
};

} // namespace

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label)
{
    return std::make_shared<ThreadQueue>(std::move(label), 1);
}

DispatchQueue& DispatchQueue::global()
{
    static auto* pool = [] {
        auto* q = new ThreadQueue("global", std::max(4u, std::thread::hardware_concurrency()));
        q->m_forever = true;
        return q;
    }();
    return *pool;
}

DispatchQueue& DispatchQueue::mainQueue()
{
    static auto* q = [] {
        auto* main = new MainQueue();
        main->m_forever = true;
        return main;
    }();
    return *q;
}

void DispatchQueue::sync(Task task)
{
    if (!task)
        return;
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    async([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void DispatchQueue::after(Seconds delay, Task task)
{
    if (!task)
        return;
    // Only the process's own queues are known to outlive the delay; any other may be let go
    // first, and one without a shared owner gives no way to tell when it is.
    std::weak_ptr<DispatchQueue> owned = weak_from_this();
    DispatchQueue* immortal = m_forever ? this : nullptr;
    if (!immortal && owned.expired())
        return;
    RunLoop::main().postAfter(delay, [immortal, owned = std::move(owned), task = std::move(task)]() mutable {
        std::shared_ptr<DispatchQueue> held = owned.lock();
        DispatchQueue* queue = immortal ? immortal : held.get();
        if (!queue)
            return;
        // Due tasks fire on the main thread: the main queue's runs there and then.
        if (queue->isCurrent())
            task();
        else
            queue->async(std::move(task));
    });
}

void DispatchGroup::enter()
{
    std::lock_guard g(m_mutex);
    ++m_count;
}

void DispatchGroup::leave()
{
    std::vector<std::pair<DispatchQueue*, std::function<void()>>> ready;
    {
        std::lock_guard g(m_mutex);
        if (--m_count > 0)
            return;
        m_count = 0;
        ready.swap(m_notify);
        // Under the lock: a waiter may destroy the group as soon as it sees the count at zero.
        m_cv.notify_all();
    }
    for (auto& [q, task] : ready)
        q->async(std::move(task));
}

void DispatchGroup::async(DispatchQueue& queue, std::function<void()> task)
{
    enter();
    queue.async([this, task = std::move(task)] {
        task();
        leave();
    });
}

void DispatchGroup::notify(DispatchQueue& queue, std::function<void()> task)
{
    {
        std::lock_guard g(m_mutex);
        if (m_count > 0) {
            m_notify.emplace_back(&queue, std::move(task));
            return;
        }
    }
    queue.async(std::move(task));
}

bool DispatchGroup::wait(Seconds timeout)
{
    std::unique_lock lk(m_mutex);
    return m_cv.wait_for(lk, std::chrono::duration<double>(timeout), [this] { return m_count == 0; });
}

} // namespace core
