#include "platform/core/Heap.h"

#include <malloc.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/core/Dispatch.h"

namespace core {

void useCompactHeap()
{
    // Two arenas at most: the main thread's and one made by the first worker that allocates. Once
    // both exist, each later thread is handed one of the two in turn, so workers use the main
    // arena too; the cap bounds how many high-water marks the heap keeps, not whose blocks go where.
    mallopt(M_ARENA_MAX, 2);
    // Blocks from half a megabyte are mapped on their own and go back to the system when freed;
    // a fixed size also keeps the library from raising it.
    mallopt(M_MMAP_THRESHOLD, int(kMappedBlockBytes));
}

void releaseFreeHeap() { malloc_trim(0); }

void releaseFreeHeapSoon()
{
    // The pages come back with faults when used again, so at most one trim every interval. One
    // asked for within the interval is owed, not dropped: the last screens of a visit (the class,
    // then its course) are given back when the interval ends, not whenever a later screen goes.
    constexpr auto kInterval = std::chrono::seconds(30);
    using Clock = std::chrono::steady_clock;
    static std::mutex mutex;
    static Clock::time_point due;
    static bool owed = false;
    std::lock_guard lock(mutex);
    if (owed)
        return;
    const auto now = Clock::now();
    if (now >= due) {
        due = now + kInterval;
        DispatchQueue::global().async(releaseFreeHeap);
        return;
    }
    owed = true;
    const auto wait = due - now;
    due += kInterval;
    // One worker waits out the rest of the interval, at most once per interval.
    DispatchQueue::global().async([wait] {
        std::this_thread::sleep_for(wait);
        {
            std::lock_guard lock(mutex);
            owed = false;
        }
        releaseFreeHeap();
    });
}

} // namespace core
