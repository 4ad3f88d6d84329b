#include "platform/media/FrameTurn.h"

#include <algorithm>
#include <cstdint>
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace media::detail {

namespace {

// Copies a plane of w by h bytes turned clockwise by Turns quarters, in blocks small enough for
// the rows read and the columns written to stay in the cache.
template <int Turns>
void turnPlane(const uint8_t* src, int srcStride, int w, int h, uint8_t* dst, int dstStride)
{
    constexpr int kBlock = 32;
    for (int by = 0; by < h; by += kBlock)
        for (int bx = 0; bx < w; bx += kBlock) {
            const int ey = std::min(by + kBlock, h), ex = std::min(bx + kBlock, w);
            for (int y = by; y < ey; ++y) {
                const uint8_t* row = src + ptrdiff_t(y) * srcStride;
                for (int x = bx; x < ex; ++x) {
                    if constexpr (Turns == 1)
                        dst[ptrdiff_t(x) * dstStride + (h - 1 - y)] = row[x];
                    else if constexpr (Turns == 2)
                        dst[ptrdiff_t(h - 1 - y) * dstStride + (w - 1 - x)] = row[x];
                    else
                        dst[ptrdiff_t(w - 1 - x) * dstStride + y] = row[x];
                }
            }
        }
}

} // namespace

void FrameTurn::Free::operator()(AVFrame* frame) const { av_frame_free(&frame); }

FrameTurn::FrameTurn() = default;
FrameTurn::~FrameTurn() = default;

bool FrameTurn::canTurn(const AVFrame& frame)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    if (!d || frame.width <= 0 || frame.height <= 0)
        return false;
    constexpr uint64_t kOther = AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL;
    if (!(d->flags & AV_PIX_FMT_FLAG_PLANAR) || (d->flags & kOther) || d->log2_chroma_w != d->log2_chroma_h)
        return false;
    // One byte a sample, each component in a plane of its own.
    for (int i = 0; i < d->nb_components; ++i)
        if (d->comp[i].step != 1 || d->comp[i].depth != 8 || d->comp[i].shift != 0 || d->comp[i].offset != 0)
            return false;
    return av_pix_fmt_count_planes(AVPixelFormat(frame.format)) == d->nb_components;
}

const AVFrame* FrameTurn::turn(const AVFrame& frame, int quarterTurns)
{
    if (quarterTurns < 1 || quarterTurns > 3 || !canTurn(frame))
        return nullptr;
    const bool across = quarterTurns % 2 != 0;
    const int width = across ? frame.height : frame.width, height = across ? frame.width : frame.height;
    if (!m_turned || m_turned->format != frame.format || m_turned->width != width || m_turned->height != height) {
        m_turned.reset(av_frame_alloc());
        if (!m_turned)
            return nullptr;
        m_turned->format = frame.format;
        m_turned->width = width;
        m_turned->height = height;
        if (av_frame_get_buffer(m_turned.get(), 0) < 0) {
            m_turned.reset();
            return nullptr;
        }
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    for (int p = 0; p < d->nb_components; ++p) {
        // Planes 1 and 2 carry the chroma; a fourth, alpha, is full size.
        const bool chroma = p == 1 || p == 2;
        const int w = chroma ? AV_CEIL_RSHIFT(frame.width, d->log2_chroma_w) : frame.width;
        const int h = chroma ? AV_CEIL_RSHIFT(frame.height, d->log2_chroma_h) : frame.height;
        const uint8_t* src = frame.data[p];
        uint8_t* dst = m_turned->data[p];
        const int ss = frame.linesize[p], ds = m_turned->linesize[p];
        if (quarterTurns == 1)
            turnPlane<1>(src, ss, w, h, dst, ds);
        else if (quarterTurns == 2)
            turnPlane<2>(src, ss, w, h, dst, ds);
        else
            turnPlane<3>(src, ss, w, h, dst, ds);
    }
    // The colours read as the source's.
    m_turned->color_range = frame.color_range;
    m_turned->colorspace = frame.colorspace;
    m_turned->color_primaries = frame.color_primaries;
    m_turned->color_trc = frame.color_trc;
    return m_turned.get();
}

} // namespace media::detail
