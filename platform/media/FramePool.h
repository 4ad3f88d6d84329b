#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>
#include <cairo.h>

namespace media::detail {

// The pixels of the pictures shown, of one size, taken back when a picture's surface goes: a
// playing video reuses a few buffers instead of mapping and clearing fresh memory for each
// picture. Pictures stay immutable: a buffer is reused only once its picture is gone. Any thread
// may give one back (where the last holder of a picture lets go).
class FramePool : public std::enable_shared_from_this<FramePool> {
public:
    ~FramePool();

    // An ARGB32 surface of that size whose pixels come back here; one in an error state on failure.
    cairo_surface_t* surface(int width, int height);

private:
    struct Return {
        std::shared_ptr<FramePool> pool;
        unsigned char* data;
        size_t bytes;

        static void giveBack(void* self);
    };

    void keep(unsigned char* data, size_t bytes);

    // The picture on screen, the one drawn next and one spare.
    static constexpr size_t kKept = 3;
    static inline const cairo_user_data_key_t kKey{};
    std::mutex m_mutex;
    std::vector<unsigned char*> m_free;
    size_t m_bytes = 0;
};

} // namespace media::detail
