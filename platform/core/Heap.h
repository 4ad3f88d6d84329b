#pragma once

#include <memory>

namespace core {

class DispatchQueue;

// How the process keeps its heap. The C library gives threads that allocate at once arenas of
// their own, up to eight per processor, each keeping its own high-water mark; and once a large
// block is freed it raises the size from which blocks are mapped on their own, so later large
// blocks (surfaces, pictures, decoded frames) land in the arenas and leave holes there. A client
// with dozens of worker threads then holds far more than it uses, more after each screen.
//   int main() { core::useCompactHeap(); ... }
// useCompactHeap: first thing in main, before any other thread starts. releaseFreeHeap: any
// thread, called by whoever decides that a large free is worth giving back (a player's owner,
// once the player is shut down); it takes a few milliseconds, so off the main thread.
// releaseFreeHeapSoon: any thread, for frees that come often (screens going): a trim on a worker
// at most every 30 s of the main loop's clock, one asked for sooner done when the 30 s end (a
// delayed task: no thread waits for it).
void useCompactHeap();
// From this size useCompactHeap has blocks mapped on their own: each is faulted in afresh.
constexpr unsigned long kMappedBlockBytes = 512 * 1024;
void releaseFreeHeap();
void releaseFreeHeapSoon();
// Where releaseFreeHeapSoon's trims run: the global queue unless set (a test counts them on a
// queue of its own); null puts it back, and so does a process reset.
void setHeapTrimQueue(std::shared_ptr<DispatchQueue> queue);

} // namespace core
