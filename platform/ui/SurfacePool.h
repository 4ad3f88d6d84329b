#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// Bitmaps whose pixels come back when their surface goes, to be handed out again: a screen-sized
// bitmap made afresh is mapped on its own and faulted in page by page, which cost a snapshot of
// the screen more than drawing it, and a playing video as much for each picture. Surfaces stay
// immutable while held; only pixels nobody holds are reused, and at most `keep` of them wait (the
// last given back), so the pool holds no more than the largest burst of that many bitmaps.
//   static auto pool = SurfacePool::make(2);
//   cairo_surface_t* s = pool->surface(CAIRO_FORMAT_ARGB32, 750, 1334);   // cleared, or in error
// Any thread may take a surface or let one go (where the last holder of a picture lets go).
class SurfacePool : public std::enable_shared_from_this<SurfacePool> {
public:
    static std::shared_ptr<SurfacePool> make(size_t keep);
    ~SurfacePool();
    SurfacePool(const SurfacePool&) = delete;
    SurfacePool& operator=(const SurfacePool&) = delete;

    // What a surface handed out holds: cleared (transparent, or black without alpha), or for a
    // caller that writes every pixel (a video picture) whatever its last user left.
    enum class Contents { Cleared, Overwritten };
    // A surface of that cairo format and size; one in an error state when it cannot be made.
    cairo_surface_t* surface(int format, int width, int height, Contents contents = Contents::Cleared);
    // Pixels waiting to be reused, in bytes.
    size_t keptBytes() const;

private:
    explicit SurfacePool(size_t keep) : m_keep(keep) {}
    struct Kept {
        unsigned char* data;
        size_t bytes;
    };
    struct Return;
    void giveBack(unsigned char* data, size_t bytes);

    const size_t m_keep;
    mutable std::mutex m_mutex;
    std::vector<Kept> m_free; // the last given back at the end
};

} // namespace ui
