#include "platform/core/Heap.h"

#include <malloc.h>

#include <optional>

#include "platform/core/Dispatch.h"
#include "platform/core/Locked.h"
#include "platform/core/ProcessState.h"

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

namespace {
// The pages come back with faults when used again, so at most one trim every interval. One
// asked for within the interval is owed, not dropped: the last screens of a visit (the class,
// then its course) are given back when the interval ends, not whenever a later screen goes.
constexpr Seconds kTrimInterval = 30;

struct TrimSchedule {
    Seconds due = 0; // of the main loop's clock
    bool owed = false;
    std::shared_ptr<DispatchQueue> queue; // null: the global queue
};

Locked<TrimSchedule>& trimSchedule() { return ProcessLocal<Locked<TrimSchedule>>::get(); }

DispatchQueue& trimQueue(const std::shared_ptr<DispatchQueue>& queue)
{
    return queue ? *queue : DispatchQueue::global();
}
} // namespace

void releaseFreeHeapSoon()
{
    const Seconds now = core::now();
    std::shared_ptr<DispatchQueue> queue;
    std::optional<Seconds> owedIn;
    const bool ask = trimSchedule().with([&](TrimSchedule& s) {
        if (s.owed)
            return false;
        queue = s.queue;
        if (now >= s.due) {
            s.due = now + kTrimInterval;
            return true;
        }
        s.owed = true;
        owedIn = s.due - now;
        s.due += kTrimInterval;
        return true;
    });
    if (!ask)
        return;
    if (!owedIn) {
        trimQueue(queue).async(releaseFreeHeap);
        return;
    }
    trimQueue(queue).after(*owedIn, [] {
        trimSchedule().with([](TrimSchedule& s) { s.owed = false; });
        releaseFreeHeap();
    });
}

void setHeapTrimQueue(std::shared_ptr<DispatchQueue> queue)
{
    trimSchedule().with([&](TrimSchedule& s) { s.queue.swap(queue); });
}

} // namespace core
