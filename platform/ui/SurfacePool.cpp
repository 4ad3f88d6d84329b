/*
 * Lends cairo image surfaces over malloc'd pixel buffers and takes the buffers back when cairo
 * destroys each surface. surface() first looks, under the mutex, for a kept buffer of exactly the
 * needed byte size, newest first, and otherwise allocates one. A Return record attached as surface
 * user data holds a shared_ptr to the pool, so the pool outlives every lent surface. Its destroy
 * callback calls giveBack, which appends the buffer and frees the oldest beyond m_keep. The owners
 * counters follow bytes lent and kept.
 */
#include "platform/ui/SurfacePool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <cairo.h>

#include "platform/ui/MemoryOwners.h"

namespace ui {

struct SurfacePool::Return {
    std::shared_ptr<SurfacePool> pool;
    unsigned char* data;
    size_t bytes;

    static void destroyed(void* self)
    {
        // The unique_ptr deletes the record once the buffer is given back.
        std::unique_ptr<Return> r(static_cast<Return*>(self));
        r->pool->giveBack(r->data, r->bytes);
    }
};

namespace {
// cairo tells user data apart by the key's address only.
const cairo_user_data_key_t kReturnKey{};
}

std::shared_ptr<SurfacePool> SurfacePool::make(size_t keep)
{
    // The constructor is private, so every pool is owned by a shared_ptr, as shared_from_this
    // needs.
    return std::shared_ptr<SurfacePool>(new SurfacePool(keep));
}

SurfacePool::~SurfacePool()
{
    for (const auto& kept : m_free) {
        owners::poolKeptBytes.fetch_sub(kept.bytes, std::memory_order_relaxed);
        std::free(kept.data);
    }
}

cairo_surface_t* SurfacePool::surface(int format, int width, int height, Contents contents)
{
    const auto f = cairo_format_t(format);
    // For example, ARGB32 at 750 wide gives a stride of 3000, so 1334 rows need 4,002,000 bytes. A
    // bad format or width gives a stride of zero or less.
    const int stride = cairo_format_stride_for_width(f, width);
    if (stride <= 0 || height <= 0)
        return cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);
    const size_t bytes = size_t(stride) * size_t(height);
    unsigned char* data = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // Only an exact byte size matches. The search runs from the back, so the buffer given back
        // most recently wins, and std::next(it).base() turns the reverse iterator into the element
        // to erase.
        auto it = std::find_if(m_free.rbegin(), m_free.rend(), [&](const Kept& k) { return k.bytes == bytes; });
        if (it != m_free.rend()) {
            data = it->data;
            m_free.erase(std::next(it).base());
            owners::poolKeptBytes.fetch_sub(bytes, std::memory_order_relaxed);
        }
    }
    const bool cleared = contents == Contents::Cleared;
    // A reused buffer is zeroed by hand, and a new one comes from calloc. Overwritten contents
    // keep whatever was there.
    if (data && cleared)
        std::memset(data, 0, bytes);
    else if (!data)
        data = static_cast<unsigned char*>(cleared ? std::calloc(1, bytes) : std::malloc(bytes));
    if (!data)
        return cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(data, f, width, height, stride);
    auto back = std::make_unique<Return>(Return{shared_from_this(), data, bytes});
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_set_user_data(surface, &kReturnKey, back.get(), &Return::destroyed) == CAIRO_STATUS_SUCCESS) {
        // Attaching the user data succeeded, so cairo now owns the record and will call destroyed.
        back.release();
        owners::poolLentBytes.fetch_add(bytes, std::memory_order_relaxed);
        return surface;
    }
    // The surface does not own its data, so the buffer is freed separately.
    cairo_surface_destroy(surface);
    std::free(data);
    return cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);
}

size_t SurfacePool::keptBytes() const
{
    std::lock_guard lock(m_mutex);
    size_t total = 0;
    for (const auto& kept : m_free)
        total += kept.bytes;
    return total;
}

void SurfacePool::giveBack(unsigned char* data, size_t bytes)
{
    owners::poolLentBytes.fetch_sub(bytes, std::memory_order_relaxed);
    std::lock_guard lock(m_mutex);
    m_free.push_back({data, bytes});
    owners::poolKeptBytes.fetch_add(bytes, std::memory_order_relaxed);
    // Keeping more than m_keep drops the front entry.
    if (m_free.size() > m_keep) {
        // The oldest goes: sizes in use lately stay.
        owners::poolKeptBytes.fetch_sub(m_free.front().bytes, std::memory_order_relaxed);
        std::free(m_free.front().data);
        m_free.erase(m_free.begin());
    }
}

} // namespace ui
