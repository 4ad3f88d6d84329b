#include "platform/core/Heap.h"

#include <malloc.h>

namespace core {

void useCompactHeap()
{
    // Two arenas: the main thread's and one the workers share, whose allocations are short-lived.
    mallopt(M_ARENA_MAX, 2);
    // Blocks from half a megabyte are mapped on their own and go back to the system when freed;
    // a fixed size also keeps the library from raising it.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
}

void releaseFreeHeap() { malloc_trim(0); }

} // namespace core
