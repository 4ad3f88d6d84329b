/*
 * Builds one snapshot of drawing-layer memory by owner. The image cache reports its own totals,
 * and the other figures come from counters that their owners move directly. Each counter is read
 * on its own with relaxed order, so the figures need not come from a single instant.
 */
#include "platform/ui/MemoryOwners.h"

#include "platform/ui/WebImage.h"

namespace ui {

namespace owners {
std::atomic<size_t> webDocuments, webDocumentImageBytes, textLayouts, textLayoutBytes, poolKeptBytes, poolLentBytes;
} // namespace owners

MemoryOwners memoryOwners()
{
    MemoryOwners m;
    // The cache figures come from WebImage itself, not from the counters below.
    const auto cache = WebImage::memoryUse();
    m.imageCacheBytes = cache.bytes;
    m.imageCacheCount = cache.count;
    m.webDocuments = owners::webDocuments.load(std::memory_order_relaxed);
    m.webDocumentImageBytes = owners::webDocumentImageBytes.load(std::memory_order_relaxed);
    m.textLayouts = owners::textLayouts.load(std::memory_order_relaxed);
    m.textLayoutBytes = owners::textLayoutBytes.load(std::memory_order_relaxed);
    m.poolKeptBytes = owners::poolKeptBytes.load(std::memory_order_relaxed);
    m.poolLentBytes = owners::poolLentBytes.load(std::memory_order_relaxed);
    return m;
}

} // namespace ui
