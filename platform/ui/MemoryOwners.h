#pragma once

#include <atomic>
#include <cstddef>

namespace ui {

// What the drawing layer holds, by owner, as a benchmark prints it to find what stays after a
// screen goes. Counts are kept where the owners live (relaxed atomics: a figure, not a lock).
//   auto owners = ui::memoryOwners();  printf("%zu layouts\n", owners.textLayouts);
// Any thread.
struct MemoryOwners {
    size_t imageCacheBytes = 0, imageCacheCount = 0; // the web-image loader's memory level
    size_t webDocuments = 0, webDocumentImageBytes = 0; // pages laid out, and the pictures they hold
    size_t textLayouts = 0, textLayoutBytes = 0; // laid-out texts, and the text they hold
    size_t poolKeptBytes = 0, poolLentBytes = 0; // surface pools: pixels waiting, pixels handed out
};
MemoryOwners memoryOwners();

namespace owners {
// Moved by the owners themselves.
extern std::atomic<size_t> webDocuments, webDocumentImageBytes, textLayouts, textLayoutBytes, poolKeptBytes, poolLentBytes;
} // namespace owners

} // namespace ui
