// A decoded picture turned a quarter, as a full-screen player turns each one before scaling it:
// the engine's own plane turn against libavfilter's transpose filter (buffer, transpose,
// buffersink), on the same 4:2:0 frames. Pin it to one core: the filter may slice its work.
#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
}

#include "bench/support/Smoke.h"
#include "platform/media/FrameTurn.h"

namespace {

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A picture of that size with every byte set, so neither side reads untouched pages.
FramePtr picture(int width, int height)
{
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    for (int p = 0; p < 3; ++p) {
        const int rows = p == 0 ? height : (height + 1) / 2;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < frame->linesize[p]; ++x)
                frame->data[p][ptrdiff_t(y) * frame->linesize[p] + x] = uint8_t(x * 7 + y * 13 + p);
    }
    return frame;
}

int width(const benchmark::State& state) { return int(state.range(0)); }
int height(const benchmark::State& state) { return width(state) * 9 / 16; }

void BM_EnginesPlaneTurn(benchmark::State& state)
{
    const auto frame = picture(width(state), height(state));
    media::detail::FrameTurn turn;
    for (auto _ : state) {
        const AVFrame* turned = turn.turn(*frame, 1);
        benchmark::DoNotOptimize(turned);
        if (!turned) {
            state.SkipWithError("not turned");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FilterTranspose(benchmark::State& state)
{
    const auto frame = picture(width(state), height(state));
    struct GraphFree {
        void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
    };
    std::unique_ptr<AVFilterGraph, GraphFree> graph(avfilter_graph_alloc());
    // The threads the filter may slice over: 0, as many as the cores it may use.
    graph->nb_threads = int(state.range(1));
    AVFilterContext *source = nullptr, *turn = nullptr, *sink = nullptr;
    const std::string args = "video_size=" + std::to_string(frame->width) + "x" + std::to_string(frame->height) +
                             ":pix_fmt=" + std::to_string(AV_PIX_FMT_YUV420P) + ":time_base=1/30:pixel_aspect=1/1";
    if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr, graph.get()) < 0 ||
        avfilter_graph_create_filter(&turn, avfilter_get_by_name("transpose"), "turn", "dir=clock", nullptr, graph.get()) < 0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph.get()) < 0 ||
        avfilter_link(source, 0, turn, 0) < 0 || avfilter_link(turn, 0, sink, 0) < 0 || avfilter_graph_config(graph.get(), nullptr) < 0) {
        state.SkipWithError("no transpose graph");
        return;
    }
    FramePtr turned(av_frame_alloc());
    int64_t pts = 0;
    for (auto _ : state) {
        frame->pts = pts++;
        if (av_buffersrc_add_frame_flags(source, frame.get(), AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
            av_buffersink_get_frame(sink, turned.get()) < 0) {
            state.SkipWithError("not turned");
            return;
        }
        benchmark::DoNotOptimize(turned->data[0]);
        av_frame_unref(turned.get());
    }
    state.SetItemsProcessed(state.iterations());
}

// A lesson's usual sizes: 640 by 360 and 1280 by 720 (smoke: a small one).
void sizes(benchmark::internal::Benchmark* b)
{
    for (const int w : {lmbench::full(640, 64), lmbench::full(1280, 128)})
        b->Args({w});
}

void sizesAndThreads(benchmark::internal::Benchmark* b)
{
    for (const int w : {lmbench::full(640, 64), lmbench::full(1280, 128)})
        for (const int threads : {1, 0})
            b->Args({w, threads});
}

BENCHMARK(BM_EnginesPlaneTurn)->Apply(sizes);
BENCHMARK(BM_FilterTranspose)->Apply(sizesAndThreads);

} // namespace
