// A decoded picture turned, as a full-screen player turns each one before scaling it: the
// engine's FrameTurn for each turn, and the bare libavfilter chains it may be built of, on the
// same 4:2:0 frames, so the wrapper's cost shows and the half turn's chain is chosen by measure
// (two flips, or two transposes). Pin it to one core.
#include <cstdint>
#include <iterator>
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

// A picture of that size with every byte set, so nothing reads untouched pages.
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

void BM_FrameTurn(benchmark::State& state)
{
    const auto frame = picture(width(state), height(state));
    const int turns = int(state.range(1));
    media::detail::FrameTurn turn;
    for (auto _ : state) {
        const AVFrame* turned = turn.turn(*frame, turns);
        benchmark::DoNotOptimize(turned);
        if (!turned) {
            state.SkipWithError("not turned");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The filter chains by themselves, one thread, as FrameTurn builds them.
const char* const kChains[] = {"transpose=dir=clock", "vflip,hflip", "transpose=dir=clock,transpose=dir=clock"};

void BM_FilterChain(benchmark::State& state)
{
    const auto frame = picture(width(state), height(state));
    const char* chain = kChains[state.range(1)];
    state.SetLabel(chain);
    struct GraphFree {
        void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
    };
    std::unique_ptr<AVFilterGraph, GraphFree> graph(avfilter_graph_alloc());
    graph->nb_threads = 1;
    AVFilterContext *source = nullptr, *sink = nullptr;
    const std::string args = "video_size=" + std::to_string(frame->width) + "x" + std::to_string(frame->height) +
                             ":pix_fmt=" + std::to_string(AV_PIX_FMT_YUV420P) + ":time_base=1/30:pixel_aspect=1/1";
    AVFilterInOut* in = avfilter_inout_alloc();
    AVFilterInOut* out = avfilter_inout_alloc();
    bool made = in && out &&
                avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr, graph.get()) >= 0 &&
                avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph.get()) >= 0;
    if (made) {
        // The chain's open input is fed by the source; its open output feeds the sink.
        out->name = av_strdup("in");
        out->filter_ctx = source;
        in->name = av_strdup("out");
        in->filter_ctx = sink;
        made = avfilter_graph_parse_ptr(graph.get(), chain, &in, &out, nullptr) >= 0 && avfilter_graph_config(graph.get(), nullptr) >= 0;
    }
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    if (!made) {
        state.SkipWithError("no graph");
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

// A lesson's usual sizes: 640 by 360 and 1280 by 720 (smoke: a small one), by each of the values
// from first to last.
template <int First, int Last>
void sizesBy(benchmark::internal::Benchmark* b)
{
    for (const int w : {lmbench::full(640, 64), lmbench::full(1280, 128)})
        for (int i = First; i <= Last; ++i)
            b->Args({w, i});
}

BENCHMARK(BM_FrameTurn)->Apply(sizesBy<1, 3>);
BENCHMARK(BM_FilterChain)->Apply(sizesBy<0, std::size(kChains) - 1>);

} // namespace
