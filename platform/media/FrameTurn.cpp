#include "platform/media/FrameTurn.h"

#include <dlfcn.h>

#include <cstdint>
#include <string>
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavfilter/version_major.h>
#include <libavutil/frame.h>
#include <libavutil/macros.h>
#include <libavutil/pixdesc.h>
}

namespace media::detail {

namespace {

struct Step {
    const char* filter;
    const char* args;
};

// The filters that turn a picture clockwise by 1 to 3 quarters. A half turn is two flips: the
// vertical one only points at the rows from the bottom, so the half turn costs one copy.
constexpr Step kSteps[3][2] = {
    {{"transpose", "dir=clock"}, {nullptr, nullptr}},
    {{"vflip", nullptr}, {"hflip", nullptr}},
    {{"transpose", "dir=cclock"}, {nullptr, nullptr}},
};

// The filter library is opened at the first turn, not at launch: with it the distribution's build
// maps dozens of libraries (speech voices, vector drawing, audio effects) that only its other
// filters use. Null when it cannot be opened: pictures are then turned by the drawing.
struct Filters {
    decltype(&avfilter_graph_alloc) graphAlloc = nullptr;
    decltype(&avfilter_graph_free) graphFree = nullptr;
    decltype(&avfilter_graph_set_auto_convert) setAutoConvert = nullptr;
    decltype(&avfilter_graph_create_filter) createFilter = nullptr;
    decltype(&avfilter_get_by_name) byName = nullptr;
    decltype(&avfilter_link) link = nullptr;
    decltype(&avfilter_graph_config) config = nullptr;
    decltype(&av_buffersrc_add_frame_flags) addFrame = nullptr;
    decltype(&av_buffersink_get_frame) getFrame = nullptr;
    decltype(&av_buffersink_get_format) getFormat = nullptr;
};

template <typename F>
bool resolve(void* library, F& function, const char* name)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

const Filters* filters()
{
    static const Filters* const loaded = []() -> const Filters* {
        // The major version the headers describe: the structures read here are of its layout.
        void* library = dlopen("libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static Filters f;
        // Kept open for the process: graphs may be freed up to its end.
        if (resolve(library, f.graphAlloc, "avfilter_graph_alloc") && resolve(library, f.graphFree, "avfilter_graph_free") &&
            resolve(library, f.setAutoConvert, "avfilter_graph_set_auto_convert") &&
            resolve(library, f.createFilter, "avfilter_graph_create_filter") && resolve(library, f.byName, "avfilter_get_by_name") &&
            resolve(library, f.link, "avfilter_link") && resolve(library, f.config, "avfilter_graph_config") &&
            resolve(library, f.addFrame, "av_buffersrc_add_frame_flags") && resolve(library, f.getFrame, "av_buffersink_get_frame") &&
            resolve(library, f.getFormat, "av_buffersink_get_format"))
            return &f;
        dlclose(library);
        return nullptr;
    }();
    return loaded;
}

} // namespace

void FrameTurn::Free::operator()(AVFrame* frame) const { av_frame_free(&frame); }
// A graph exists only once the library is open.
void FrameTurn::Free::operator()(AVFilterGraph* graph) const { filters()->graphFree(&graph); }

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

bool FrameTurn::makeGraph(const Shape& shape)
{
    m_source = m_sink = nullptr;
    const Filters* av = filters();
    if (!av)
        return false;
    m_graph.reset(av->graphAlloc());
    if (!m_graph)
        return false;
    // The turn runs on the caller's thread, as the decoding around it does: no pool of its own.
    m_graph->nb_threads = 1;
    // The picture leaves in the format it came in, or the graph is not made.
    av->setAutoConvert(m_graph.get(), unsigned(AVFILTER_AUTO_CONVERT_NONE));
    const std::string size = "video_size=" + std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                             ":pix_fmt=" + std::to_string(shape.format) + ":time_base=1/1:pixel_aspect=1/1";
    AVFilterContext* last = nullptr;
    if (av->createFilter(&last, av->byName("buffer"), "in", size.c_str(), nullptr, m_graph.get()) < 0)
        return false;
    m_source = last;
    for (const Step& step : kSteps[shape.quarterTurns - 1]) {
        if (!step.filter)
            break;
        AVFilterContext* next = nullptr;
        if (av->createFilter(&next, av->byName(step.filter), nullptr, step.args, nullptr, m_graph.get()) < 0 ||
            av->link(last, 0, next, 0) < 0)
            return false;
        last = next;
    }
    if (av->createFilter(&m_sink, av->byName("buffersink"), "out", nullptr, nullptr, m_graph.get()) < 0 ||
        av->link(last, 0, m_sink, 0) < 0 || av->config(m_graph.get(), nullptr) < 0)
        return false;
    return av->getFormat(m_sink) == shape.format;
}

void FrameTurn::dropGraph()
{
    m_source = m_sink = nullptr;
    m_graph.reset();
}

const AVFrame* FrameTurn::turn(const AVFrame& frame, int quarterTurns)
{
    if (m_turned)
        av_frame_unref(m_turned.get()); // its buffer goes back to the graph's pool
    if (quarterTurns < 1 || quarterTurns > 3 || !canTurn(frame))
        return nullptr;
    const Shape shape{frame.format, frame.width, frame.height, quarterTurns};
    if (shape != m_shape) {
        m_shape = shape;
        if (!makeGraph(shape))
            dropGraph();
    }
    if (!m_graph)
        return nullptr;
    if (!m_in)
        m_in.reset(av_frame_alloc());
    if (!m_turned)
        m_turned.reset(av_frame_alloc());
    // The source hands its own reference on; the decoder's picture is not written.
    if (!m_in || !m_turned || av_frame_ref(m_in.get(), &frame) < 0)
        return nullptr;
    const Filters* av = filters(); // open: the graph is
    if (av->addFrame(m_source, m_in.get(), 0) < 0 || av->getFrame(m_sink, m_turned.get()) < 0) {
        av_frame_unref(m_in.get());
        dropGraph();
        m_shape = {}; // made again for the next picture
        return nullptr;
    }
    // The colours read as the source's.
    m_turned->color_range = frame.color_range;
    m_turned->colorspace = frame.colorspace;
    m_turned->color_primaries = frame.color_primaries;
    m_turned->color_trc = frame.color_trc;
    return m_turned.get();
}

} // namespace media::detail
