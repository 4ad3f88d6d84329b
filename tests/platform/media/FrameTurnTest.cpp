#include <gtest/gtest.h>

#include <memory>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include "platform/media/FrameTurn.h"

namespace {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

Frame frame(AVPixelFormat format, int w, int h)
{
    Frame f(av_frame_alloc());
    f->format = format;
    f->width = w;
    f->height = h;
    EXPECT_GE(av_frame_get_buffer(f.get(), 0), 0);
    return f;
}

// Each sample of each plane numbered by its place, so every sample's new place shows.
void number(AVFrame& f, int plane, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.data[plane][y * f.linesize[plane] + x] = uint8_t(plane * 64 + y * w + x);
}

// A 4:2:0 picture of odd sides (its chroma rounds up) turned each way: every sample lands where
// turning the picture clockwise puts it, in the luma and chroma planes alike.
TEST(FrameTurnTest, TurnsEverySampleOfEachPlaneClockwise)
{
    const int w = 5, h = 3, cw = 3, ch = 2;
    auto source = frame(AV_PIX_FMT_YUV420P, w, h);
    number(*source, 0, w, h);
    number(*source, 1, cw, ch);
    number(*source, 2, cw, ch);
    media::detail::FrameTurn turner;
    for (int turns = 1; turns <= 3; ++turns) {
        SCOPED_TRACE("quarter turns " + std::to_string(turns));
        const AVFrame* turned = turner.turn(*source, turns);
        ASSERT_TRUE(turned);
        const bool across = turns % 2 != 0;
        EXPECT_EQ(turned->width, across ? h : w);
        EXPECT_EQ(turned->height, across ? w : h);
        for (int plane = 0; plane < 3; ++plane) {
            const int pw = plane ? cw : w, ph = plane ? ch : h;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    // Clockwise: the top row becomes the right column.
                    const int tx = turns == 1 ? ph - 1 - y : turns == 2 ? pw - 1 - x : y;
                    const int ty = turns == 1 ? x : turns == 2 ? ph - 1 - y : pw - 1 - x;
                    ASSERT_EQ(turned->data[plane][ty * turned->linesize[plane] + tx], source->data[plane][y * source->linesize[plane] + x])
                        << "plane " << plane << " sample " << x << "," << y;
                }
        }
    }
}

// One turner fed pictures whose format or size changes from one to the next, as a player's
// turner is across lessons: each comes out at its own turned size, with its corner sample where
// a quarter turn puts it (the top left at the top right).
TEST(FrameTurnTest, FollowsEachChangeOfFormatAndSize)
{
    struct Case {
        AVPixelFormat format;
        int w, h;
    };
    media::detail::FrameTurn turner;
    for (const Case c : {Case{AV_PIX_FMT_YUV420P, 5, 3}, Case{AV_PIX_FMT_YUV444P, 5, 3}, Case{AV_PIX_FMT_YUV444P, 4, 6},
                         Case{AV_PIX_FMT_YUV420P, 5, 3}}) {
        SCOPED_TRACE(std::string(av_get_pix_fmt_name(c.format)) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        auto source = frame(c.format, c.w, c.h);
        number(*source, 0, c.w, c.h);
        const AVFrame* turned = turner.turn(*source, 1);
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->format, c.format);
        EXPECT_EQ(turned->width, c.h);
        EXPECT_EQ(turned->height, c.w);
        EXPECT_EQ(turned->data[0][c.h - 1], source->data[0][0]);
    }
}

// Formats whose samples share a plane, or whose chroma is halved one way only, are left to the
// drawing to turn.
TEST(FrameTurnTest, LeavesFormatsItCannotTurnSample)
{
    media::detail::FrameTurn turner;
    for (AVPixelFormat format : {AV_PIX_FMT_NV12, AV_PIX_FMT_YUV422P, AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV420P10LE}) {
        auto f = frame(format, 8, 8);
        EXPECT_EQ(turner.turn(*f, 1), nullptr) << av_get_pix_fmt_name(format);
    }
    auto f = frame(AV_PIX_FMT_YUV444P, 8, 8);
    EXPECT_NE(turner.turn(*f, 1), nullptr);
    EXPECT_EQ(turner.turn(*f, 0), nullptr) << "nothing to turn";
}

} // namespace
