#include "app/kit/UIImage+Blurry.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Blurry {

int boxSize(double level)
{
    const int d = std::isnan(level) || level > 2 || level < 0.1 ? 50 : int(level * 100);
    return d - d % 2 - 1;
}

namespace {

// Sums of a window of k samples centred on each position of a line, edges extended, in one
// pass whatever k is: the window slides, adding the sample that enters and dropping the one
// that leaves.
template <class In>
void boxSums(int n, int k, In sample, uint32_t* out, size_t outStride)
{
    const int r = k / 2;
    auto at = [&](int i) { return uint32_t(sample(std::clamp(i, 0, n - 1))); };
    uint32_t sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += at(i);
    for (int i = 0; i < n; ++i) {
        out[size_t(i) * outStride] = sum;
        sum += at(i + r + 1);
        sum -= at(i - r);
    }
}

} // namespace

std::shared_ptr<ui::Image> blurryImageWithBlurLevel(const ui::Image& image, double level)
{
    const int k = boxSize(level);
    cairo_surface_t* source = image.surface();
    cairo_surface_flush(source);
    const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    const int stride = cairo_image_surface_get_stride(source);
    const unsigned char* src = cairo_image_surface_get_data(source);
    cairo_surface_t* blurred = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (!src || w <= 0 || h <= 0 || cairo_surface_status(blurred) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(blurred);
        return nullptr;
    }
    unsigned char* dst = cairo_image_surface_get_data(blurred);
    const int dstStride = cairo_image_surface_get_stride(blurred);
    const uint32_t area = uint32_t(k) * uint32_t(k);
    // Rows first, into sums, then columns of those sums; one channel at a time keeps the buffers small.
    std::vector<uint32_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::vector<uint32_t> columns(static_cast<size_t>(h));
    for (int channel = 0; channel < 4; ++channel) {
        for (int y = 0; y < h; ++y) {
            const unsigned char* line = src + size_t(y) * stride;
            boxSums(w, k, [&](int x) { return line[x * 4 + channel]; }, &rows[size_t(y) * w], 1);
        }
        for (int x = 0; x < w; ++x) {
            boxSums(h, k, [&](int y) { return rows[size_t(y) * w + x]; }, columns.data(), 1);
            for (int y = 0; y < h; ++y)
                dst[size_t(y) * dstStride + x * 4 + channel] = uint8_t((columns[y] + area / 2) / area);
        }
    }
    cairo_surface_mark_dirty(blurred);
    return ui::Image::fromSurface(blurred, image.scale());
}

} // namespace Blurry
