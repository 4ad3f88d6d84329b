/*
 * Hands out ARGB32 cairo surfaces over malloc'd buffers and takes each buffer back when cairo
 * destroys its surface. A Return record, attached as user data, holds the pool, the buffer and its
 * size, and its giveBack passes them to keep(). Only buffers of one byte size are kept, at most
 * kKept of them. The mutex guards that list, since a surface may go on any thread.
 */
#include "platform/media/FramePool.h"

#include <cstdlib>

namespace media::detail {

FramePool::~FramePool()
{
    for (auto* data : m_free)
        std::free(data);
}

cairo_surface_t* FramePool::surface(int width, int height)
{
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    const size_t bytes = size_t(stride) * size_t(height);
    unsigned char* data = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // A new size frees every kept buffer. For example, 1920×1080 has a stride of 7680 and
        // needs 8294400 bytes.
        if (bytes != m_bytes) {
            for (auto* old : m_free)
                std::free(old);
            m_free.clear();
            m_bytes = bytes;
        }
        if (!m_free.empty()) {
            data = m_free.back();
            m_free.pop_back();
        }
    }
    if (!data)
        data = static_cast<unsigned char*>(std::malloc(bytes));
    // Returns an error surface rather than null, so callers check cairo_surface_status.
    if (!data)
        return cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, stride);
    // The record holds the pool alive until the last surface it made is gone.
    auto* back = new Return{shared_from_this(), data, bytes};
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_set_user_data(surface, &kKey, back, &Return::giveBack) == CAIRO_STATUS_SUCCESS)
        return surface;
    cairo_surface_destroy(surface);
    delete back;
    std::free(data);
    return cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);
}

void FramePool::Return::giveBack(void* self)
{
    auto* r = static_cast<Return*>(self);
    r->pool->keep(r->data, r->bytes);
    delete r;
}

void FramePool::keep(unsigned char* data, size_t bytes)
{
    std::lock_guard lock(m_mutex);
    // A buffer of an old size, or one past kKept, is freed instead.
    if (bytes == m_bytes && m_free.size() < kKept)
        m_free.push_back(data);
    else
        std::free(data);
}

} // namespace media::detail
