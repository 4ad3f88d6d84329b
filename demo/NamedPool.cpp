/*
 * Runs a fixed set of named worker threads that take jobs from one queue under a mutex, behind
 * httplib's TaskQueue interface.
 */
#include "demo/NamedPool.h"

#include <algorithm>

#include "demo/LoopbackServer.h"

namespace lmdemo {

NamedPool::NamedPool(size_t count, std::string name)
{
    // At least one thread, even when count is 0.
    for (size_t i = 0; i < std::max<size_t>(1, count); ++i)
        m_threads.emplace_back([this, name] {
            nameThread(name);
            work();
        });
}

void NamedPool::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void NamedPool::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void NamedPool::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            // Returns only once stopping with an empty queue, so shutdown first runs every job
            // already queued.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs outside the lock so other workers keep taking jobs.
        job();
    }
}

} // namespace lmdemo
