#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace lmdemo {

// httplib's worker pool with its threads named, so a thread listing tells whose they are.
class NamedPool : public httplib::TaskQueue {
public:
    NamedPool(size_t count, std::string name);

    void enqueue(std::function<void()> job) override;
    void shutdown() override;

private:
    void work();

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
};

} // namespace lmdemo
