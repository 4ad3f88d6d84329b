#include "platform/core/Heap.h"

#include <malloc.h>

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

} // namespace core
