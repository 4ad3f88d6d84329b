#include "platform/media/FFmpegEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>
#include <cairo.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include "platform/core/Guard.h"
#include "platform/core/Heap.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ThreadName.h"
#include "platform/media/AudioSink.h"
#include "platform/media/MediaPlayer.h"
#include "platform/net/Settings.h"
#include "platform/net/Url.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

namespace media {

namespace {

constexpr size_t kMaxQueuedPictures = 8;   // decoded pictures waiting for their time
constexpr size_t kResumePictures = 3;      // pictures needed to leave buffering
constexpr double kAudioAhead = 1.0;        // seconds of sound decoded ahead of the clock (no picture)
constexpr int kMaxDimension = 8192;        // larger pictures are refused, not allocated
constexpr int kMaxDecodeErrors = 64;       // consecutive broken packets before giving up
constexpr double kShortfall = 1.0;         // a stream ending this much before its stated length is cut short
constexpr core::Seconds kTick = 0.01;

std::string avError(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

struct Picture {
    FramePtr frame;
    double pts = 0;
    double duration = 0;
    uint64_t serial = 0;
};

bool schemeAllowed(const std::string& scheme)
{
    if (scheme == "file" || scheme == "http" || scheme == "https")
        return true;
    if (scheme == "rtmp") {
        void* opaque = nullptr;
        while (const char* name = avio_enum_protocols(&opaque, 0))
            if (std::string(name) == "rtmp")
                return true;
    }
    return false;
}

std::string whitelist()
{
    std::string list = "file,http,https,tcp,tls";
    if (schemeAllowed("rtmp"))
        list += ",rtmp";
    return list;
}

} // namespace

namespace detail {

// What the engine and its worker share, under mutex.
struct DecodeShared {
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<bool> abort{false};

    // Asked by the engine.
    bool seekRequested = false;
    double seekTarget = 0;
    uint64_t serial = 0;
    double clock = 0; // the engine's position, for pacing sound without pictures

    // Told by the worker.
    bool opened = false;
    bool hasVideo = false;
    double duration = 0;
    std::deque<Picture> pictures;
    double audioDecodedTo = 0;
    double demuxedTo = 0;
    bool ended = false;
    uint64_t endedSerial = 0;
    std::string error;
};

// The pixels of the pictures shown, of one size, taken back when a picture's surface goes: a
// playing video reuses a few buffers instead of mapping and clearing fresh memory for each
// picture. Pictures stay immutable: a buffer is reused only once its picture is gone. Any thread
// may give one back (where the last holder of a picture lets go).
class FramePool : public std::enable_shared_from_this<FramePool> {
public:
    ~FramePool()
    {
        for (auto* data : m_free)
            std::free(data);
    }

    // An ARGB32 surface of that size whose pixels come back here; one in an error state on failure.
    cairo_surface_t* surface(int width, int height)
    {
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
        const size_t bytes = size_t(stride) * size_t(height);
        unsigned char* data = nullptr;
        {
            std::lock_guard lock(m_mutex);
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
        if (!data)
            return cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);
        cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, stride);
        auto* back = new Return{shared_from_this(), data, bytes};
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
            cairo_surface_set_user_data(surface, &kKey, back, &Return::giveBack) == CAIRO_STATUS_SUCCESS)
            return surface;
        cairo_surface_destroy(surface);
        delete back;
        std::free(data);
        return cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);
    }

private:
    struct Return {
        std::shared_ptr<FramePool> pool;
        unsigned char* data;
        size_t bytes;

        static void giveBack(void* self)
        {
            auto* r = static_cast<Return*>(self);
            r->pool->keep(r->data, r->bytes);
            delete r;
        }
    };

    void keep(unsigned char* data, size_t bytes)
    {
        std::lock_guard lock(m_mutex);
        if (bytes == m_bytes && m_free.size() < kKept)
            m_free.push_back(data);
        else
            std::free(data);
    }

    // The picture on screen, the one drawn next and one spare.
    static constexpr size_t kKept = 3;
    static inline const cairo_user_data_key_t kKey{};
    std::mutex m_mutex;
    std::vector<unsigned char*> m_free;
    size_t m_bytes = 0;
};

} // namespace detail

namespace {

using detail::DecodeShared;

// The worker: owns every FFmpeg object but the scaler, and lives on its own thread.
class Decoder {
public:
    Decoder(std::shared_ptr<DecodeShared> shared, std::string url, Options options, std::function<void()> wake)
        : m_shared(std::move(shared)), m_url(std::move(url)), m_options(std::move(options)), m_wake(std::move(wake))
    {
    }

    ~Decoder()
    {
        avcodec_free_context(&m_video);
        avcodec_free_context(&m_audio);
        swr_free(&m_swr);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avformat_close_input(&m_format);
    }

    void run()
    {
        std::string error = open();
        if (error.empty())
            error = loop();
        if (!error.empty() && !m_shared->abort) {
            {
                std::lock_guard lock(m_shared->mutex);
                m_shared->error = error;
            }
            m_wake();
        }
    }

private:
    static int interrupted(void* opaque) { return static_cast<DecodeShared*>(opaque)->abort ? 1 : 0; }

    std::string open()
    {
        m_format = avformat_alloc_context();
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_format || !m_frame || !m_packet)
            return "out of memory";
        m_format->interrupt_callback = {&Decoder::interrupted, m_shared.get()};
        AVDictionary* dict = nullptr;
        bool optionsSet = true;
        for (auto& [k, v] : m_options.format)
            optionsSet = optionsSet && av_dict_set(&dict, k.c_str(), v.c_str(), 0) >= 0;
        // Without its whitelist the demuxer would follow any protocol a playlist names.
        optionsSet = optionsSet && av_dict_set(&dict, "protocol_whitelist", whitelist().c_str(), 0) >= 0;
        if (!optionsSet) {
            av_dict_free(&dict);
            return "cannot set the media's options";
        }
        int rc = avformat_open_input(&m_format, m_url.c_str(), nullptr, &dict);
        av_dict_free(&dict);
        if (rc < 0)
            return "cannot open the media: " + avError(rc);
        if ((rc = avformat_find_stream_info(m_format, nullptr)) < 0)
            return "cannot read the media's streams: " + avError(rc);
        m_videoIndex = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        m_audioIndex = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, nullptr, 0);
        if (m_videoIndex < 0 && m_audioIndex < 0)
            return "the media has no picture and no sound";
        if (m_videoIndex >= 0) {
            auto* par = m_format->streams[m_videoIndex]->codecpar;
            if (par->width <= 0 || par->height <= 0 || par->width > kMaxDimension || par->height > kMaxDimension)
                return "the picture size is not supported";
            if (auto e = openCodec(m_videoIndex, m_video); !e.empty())
                return e;
            AVRational fps = av_guess_frame_rate(m_format, m_format->streams[m_videoIndex], nullptr);
            m_frameDuration = fps.num > 0 && fps.den > 0 ? std::clamp(av_q2d(av_inv_q(fps)), 1.0 / 240, 1.0) : 1.0 / 25;
        }
        if (m_audioIndex >= 0) {
            std::string e = openCodec(m_audioIndex, m_audio);
            if (e.empty())
                e = openResampler();
            if (!e.empty()) {
                if (m_videoIndex < 0)
                    return e;
                swr_free(&m_swr); // a picture without its sound still plays
                avcodec_free_context(&m_audio);
                m_audioIndex = -1;
            }
        }
        m_start = m_format->start_time != AV_NOPTS_VALUE ? double(m_format->start_time) / AV_TIME_BASE : 0;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->opened = true;
            m_shared->hasVideo = m_videoIndex >= 0;
            m_shared->duration = m_format->duration > 0 ? double(m_format->duration) / AV_TIME_BASE : 0;
            m_duration = m_shared->duration;
        }
        m_wake();
        return {};
    }

    std::string openCodec(int index, AVCodecContext*& ctx)
    {
        auto* par = m_format->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec)
            return std::string("no decoder for ") + avcodec_get_name(par->codec_id);
        ctx = avcodec_alloc_context3(codec);
        if (!ctx || avcodec_parameters_to_context(ctx, par) < 0)
            return "cannot set up the decoder";
        ctx->pkt_timebase = m_format->streams[index]->time_base;
        ctx->thread_count = 0;
        int rc = avcodec_open2(ctx, codec, nullptr);
        return rc < 0 ? "cannot open the decoder: " + avError(rc) : std::string();
    }

    std::string openResampler()
    {
        AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&m_swr, &out, AV_SAMPLE_FMT_S16, AudioSink::kRate, &m_audio->ch_layout, m_audio->sample_fmt,
                                m_audio->sample_rate, 0, nullptr) < 0 ||
            swr_init(m_swr) < 0)
            return "cannot convert the sound";
        m_sink = AudioSink::open();
        return {};
    }

    double seconds(int64_t ts, int index) const
    {
        return ts == AV_NOPTS_VALUE ? -1 : ts * av_q2d(m_format->streams[index]->time_base) - m_start;
    }

    // Waits while enough is decoded; answers false once asked to end.
    bool waitForRoom()
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->cv.wait(lock, [&] {
            if (m_shared->abort || m_shared->seekRequested)
                return true;
            if (m_shared->ended && m_shared->endedSerial == m_serial)
                return false; // at the end: wait for a seek
            if (m_videoIndex >= 0)
                return m_shared->pictures.size() < kMaxQueuedPictures;
            return m_shared->audioDecodedTo - m_shared->clock < kAudioAhead;
        });
        return !m_shared->abort;
    }

    void seekIfAsked()
    {
        double target;
        {
            std::lock_guard lock(m_shared->mutex);
            if (!m_shared->seekRequested)
                return;
            m_shared->seekRequested = false;
            target = m_shared->seekTarget;
            m_serial = m_shared->serial;
            m_shared->ended = false;
            m_shared->pictures.clear();
            m_shared->audioDecodedTo = target;
        }
        int64_t ts = int64_t((target + m_start) * AV_TIME_BASE);
        avformat_seek_file(m_format, -1, INT64_MIN, ts, ts, 0);
        if (m_video)
            avcodec_flush_buffers(m_video);
        if (m_audio)
            avcodec_flush_buffers(m_audio);
        m_dropBefore = target;
        m_lastEnd = target;
        m_errors = 0;
    }

    std::string loop()
    {
        while (true) {
            if (!waitForRoom())
                return {};
            seekIfAsked();
            int rc = av_read_frame(m_format, m_packet);
            if (rc == AVERROR_EOF || (rc < 0 && m_format->pb && avio_feof(m_format->pb) && rc != AVERROR_EXIT)) {
                if (auto e = drain(); !e.empty())
                    return e;
                continue;
            }
            if (rc < 0)
                return m_shared->abort ? std::string() : "cannot read the media: " + avError(rc);
            std::string e = decodePacket(*m_packet);
            av_packet_unref(m_packet);
            if (!e.empty())
                return e;
        }
    }

    std::string decodePacket(const AVPacket& packet)
    {
        int index = packet.stream_index;
        if (index != m_videoIndex && index != m_audioIndex)
            return {};
        double end = seconds(packet.pts, index);
        if (end >= 0) {
            end += packet.duration * av_q2d(m_format->streams[index]->time_base);
            std::lock_guard lock(m_shared->mutex);
            m_shared->demuxedTo = std::max(m_shared->demuxedTo, end);
        }
        AVCodecContext* ctx = index == m_videoIndex ? m_video : m_audio;
        int rc = avcodec_send_packet(ctx, &packet);
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            if (++m_errors > kMaxDecodeErrors)
                return "the media cannot be decoded: " + avError(rc);
            return {};
        }
        m_errors = 0;
        return receive(ctx, index);
    }

    std::string receive(AVCodecContext* ctx, int index)
    {
        while (true) {
            int rc = avcodec_receive_frame(ctx, m_frame);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return {};
            if (rc < 0) {
                if (++m_errors > kMaxDecodeErrors)
                    return "the media cannot be decoded: " + avError(rc);
                return {};
            }
            double pts = seconds(m_frame->best_effort_timestamp, index);
            if (index == m_videoIndex)
                takePicture(pts);
            else
                takeSound(pts);
            av_frame_unref(m_frame);
        }
    }

    void takePicture(double pts)
    {
        // A time before the start or far past the stated length would stall the clock: the picture
        // follows the one before it instead.
        if (pts < 0 || (m_duration > 0 && pts > m_duration + kShortfall))
            pts = m_lastEnd;
        m_lastEnd = std::max(m_lastEnd, pts + m_frameDuration);
        if (pts + m_frameDuration <= m_dropBefore)
            return;
        if (m_frame->width <= 0 || m_frame->height <= 0 || m_frame->width > kMaxDimension || m_frame->height > kMaxDimension)
            return;
        FramePtr copy(av_frame_alloc());
        if (!copy)
            return;
        av_frame_move_ref(copy.get(), m_frame);
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->seekRequested)
            return; // superseded
        m_shared->pictures.push_back({std::move(copy), pts, m_frameDuration, m_serial});
    }

    void takeSound(double pts)
    {
        int outFrames = swr_get_out_samples(m_swr, m_frame->nb_samples);
        if (outFrames <= 0)
            return;
        m_sound.resize(size_t(outFrames) * AudioSink::kChannels);
        uint8_t* out = reinterpret_cast<uint8_t*>(m_sound.data());
        int got = swr_convert(m_swr, &out, outFrames, const_cast<const uint8_t**>(m_frame->extended_data), m_frame->nb_samples);
        if (got > 0)
            m_sink->write(m_sound.data(), got);
        double end = (pts >= 0 ? pts : 0) + double(m_frame->nb_samples) / std::max(1, m_frame->sample_rate);
        m_audioEnd = std::max(m_audioEnd, end);
        std::lock_guard lock(m_shared->mutex);
        m_shared->audioDecodedTo = std::max(m_shared->audioDecodedTo, end);
    }

    // The end of the input: what the decoders still hold comes out, then the end is told.
    std::string drain()
    {
        for (auto* ctx : {m_video, m_audio}) {
            if (!ctx)
                continue;
            avcodec_send_packet(ctx, nullptr);
            if (auto e = receive(ctx, ctx == m_video ? m_videoIndex : m_audioIndex); !e.empty())
                return e;
            avcodec_flush_buffers(ctx);
        }
        double reached = std::max(m_videoIndex >= 0 ? m_lastEnd : 0.0, m_audioEnd);
        if (m_format->pb && m_format->pb->error < 0 && m_format->pb->error != AVERROR_EOF)
            return "cannot read the media: " + avError(m_format->pb->error);
        if (m_duration > 0 && reached + kShortfall < m_duration && m_dropBefore + kShortfall < m_duration)
            return "the media is cut short: it ends at " + std::to_string(int(reached)) + " s of " +
                   std::to_string(int(m_duration)) + " s";
        {
            std::lock_guard lock(m_shared->mutex);
            if (!m_shared->seekRequested) {
                m_shared->ended = true;
                m_shared->endedSerial = m_serial;
                m_shared->demuxedTo = std::max(m_shared->demuxedTo, m_duration);
            }
        }
        m_wake();
        return {};
    }

    std::shared_ptr<DecodeShared> m_shared;
    std::string m_url;
    Options m_options;
    std::function<void()> m_wake;

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    SwrContext* m_swr = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    std::unique_ptr<AudioSink> m_sink;
    std::vector<int16_t> m_sound;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    int m_errors = 0;
    uint64_t m_serial = 0;
    double m_start = 0;
    double m_duration = 0;
    double m_frameDuration = 1.0 / 25;
    double m_dropBefore = 0;
    double m_lastEnd = 0;
    double m_audioEnd = 0;
};

// Network addresses go where the transport settings send every other request: refused at once
// under closed routing, a routed host to its loopback address with its own name in the Host
// header and the certificate check, and TLS always verified. Answers the refusal, if any.
std::string routeNetworkAddress(std::string& address, Options& options)
{
    if (auto refusal = net::routeRefusal(address))
        return "cannot open the media: " + refusal->message;
    auto parsed = net::parseURL(address);
    if (!parsed)
        return {};
    if (parsed->isSecure()) {
        options.format["tls_verify"] = "1";
        if (auto ca = net::caFile(); !ca.empty())
            options.format["ca_file"] = ca;
    }
    for (const auto& route : net::hostRoutes()) {
        std::string host = route.host;
        std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (host != parsed->host || (route.port != 0 && route.port != parsed->port))
            continue;
        bool defaultPort = parsed->port == (parsed->isSecure() ? 443 : 80);
        std::string hostHeader = parsed->host + (defaultPort ? "" : ":" + std::to_string(parsed->port));
        int port = route.toPort != 0 ? route.toPort : parsed->port;
        address = parsed->scheme + "://" + route.address + ":" + std::to_string(port) + parsed->path +
                  (parsed->query.empty() ? "" : "?" + parsed->query);
        options.format["headers"] = "Host: " + hostHeader + "\r\n" + options.format["headers"];
        if (parsed->isSecure())
            options.format["verifyhost"] = parsed->host;
        break;
    }
    return {};
}

} // namespace

std::shared_ptr<Engine> makeFFmpegEngine(const std::string& url, const Options& options)
{
    return FFmpegEngine::create(url, options);
}

std::shared_ptr<FFmpegEngine> FFmpegEngine::create(const std::string& url, const Options& options)
{
    if (url.empty() || url.find('\0') != std::string::npos)
        return nullptr;
    std::string address = url;
    auto colon = url.find(':');
    auto slash = url.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
        std::string scheme = url.substr(0, colon);
        std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (!schemeAllowed(scheme))
            return nullptr;
    } else {
        address = "file:" + url; // a path, even one whose name holds a colon later on
        return std::make_shared<FFmpegEngine>(std::move(address), options);
    }
    Options routed = options;
    std::string refusal = routeNetworkAddress(address, routed);
    auto engine = std::make_shared<FFmpegEngine>(std::move(address), std::move(routed));
    engine->m_refusal = std::move(refusal);
    return engine;
}

FFmpegEngine::FFmpegEngine(std::string url, Options options)
    : m_url(std::move(url)), m_options(std::move(options)), m_shared(std::make_shared<detail::DecodeShared>())
{
}

FFmpegEngine::~FFmpegEngine()
{
    stopWorker();
    sws_freeContext(m_sws);
}

void FFmpegEngine::stopWorker()
{
    m_shared->abort = true;
    m_shared->cv.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    if (m_timer)
        m_timer->invalidate();
    m_timer = nullptr;
}

void FFmpegEngine::prepareToPlay()
{
    LM_ASSERT_MAIN();
    if (m_started || m_shutdown)
        return;
    m_started = true;
    m_lastTick = core::now();
    // The worker wakes the main loop for what it finds; the engine may be gone by then.
    auto wake = [weak = weak_from_this()] {
        core::RunLoop::main().post(core::guarded(weak, [](auto& self) { self.tick(); }));
    };
    m_worker = std::thread([shared = m_shared, url = m_url, options = m_options, refusal = m_refusal, wake] {
        core::setCurrentThreadName("media-decode");
        if (!refusal.empty()) {
            {
                std::lock_guard lock(shared->mutex);
                shared->error = refusal;
            }
            wake();
            return;
        }
        {
            Decoder decoder(shared, url, options, wake);
            decoder.run();
        }
        // The decoder's buffers are freed: give their pages back rather than keep them for the
        // next player.
        core::releaseFreeHeap();
    });
    follow(true);
}

void FFmpegEngine::follow(bool waiting)
{
    const bool busy = m_started && !m_shutdown && !m_failed && (waiting || m_state == PlaybackState::Playing);
    if (busy && !m_timer) {
        m_lastTick = core::now();
        m_timer = core::Timer::schedule(kTick, true, core::guarded(weak_from_this(), [this](core::Timer&) { tick(); }),
                                        core::Mode::Common);
    } else if (!busy && m_timer) {
        m_timer->invalidate();
        m_timer = nullptr;
    }
}

void FFmpegEngine::play()
{
    LM_ASSERT_MAIN();
    if (m_failed || m_shutdown)
        return;
    if (!m_started)
        prepareToPlay();
    if (m_finished) {
        m_finished = false;
        setCurrentPlaybackTime(0);
    }
    m_lastTick = core::now();
    setState(PlaybackState::Playing);
    follow(true);
}

void FFmpegEngine::pause()
{
    LM_ASSERT_MAIN();
    if (m_state == PlaybackState::Playing)
        setState(PlaybackState::Paused);
}

void FFmpegEngine::stop()
{
    LM_ASSERT_MAIN();
    if (m_shutdown || m_failed || m_state == PlaybackState::Stopped)
        return;
    m_finished = true; // the next play starts from the beginning
    setState(PlaybackState::Stopped);
}

void FFmpegEngine::shutdown()
{
    LM_ASSERT_MAIN();
    if (m_shutdown)
        return;
    m_shutdown = true;
    stopWorker();
    std::lock_guard lock(m_shared->mutex);
    m_shared->pictures.clear();
}

void FFmpegEngine::setCurrentPlaybackTime(double seconds)
{
    LM_ASSERT_MAIN();
    if (m_shutdown || m_failed || !std::isfinite(seconds))
        return;
    seconds = std::max(0.0, seconds);
    if (m_duration > 0)
        seconds = std::min(seconds, m_duration);
    m_position = seconds;
    m_finished = false;
    m_needFrame = true;
    {
        std::lock_guard lock(m_shared->mutex);
        m_serial = ++m_shared->serial;
        m_shared->seekRequested = true;
        m_shared->seekTarget = seconds;
        m_shared->clock = seconds;
        m_shared->pictures.clear();
        m_shared->ended = false;
    }
    m_shared->cv.notify_all();
    m_stalled = true;
    if (m_prepared)
        setLoadState(LoadState::Stalled);
    follow(true);
}

void FFmpegEngine::setState(PlaybackState state)
{
    if (m_state == state)
        return;
    m_state = state;
    if (auto* c = client())
        c->enginePlaybackStateChanged();
}

void FFmpegEngine::setLoadState(int state)
{
    if (m_loadState == state)
        return;
    m_loadState = state;
    if (auto* c = client())
        c->engineLoadStateChanged();
}

void FFmpegEngine::fail(const std::string& error)
{
    m_failed = true;
    m_error = error;
    if (m_timer)
        m_timer->invalidate();
    m_timer = nullptr;
    setLoadState(LoadState::Unknown);
    setState(PlaybackState::Stopped);
    if (auto* c = client())
        c->engineFinished(FinishReason::PlaybackError, error);
}

void FFmpegEngine::finish()
{
    m_finished = true;
    setState(PlaybackState::Stopped);
    if (auto* c = client())
        c->engineFinished(FinishReason::PlaybackEnded, {});
}

void FFmpegEngine::tick()
{
    if (m_shutdown || m_failed || !m_started)
        return;
    auto self = shared_from_this(); // a client's handler may drop the player
    double now = core::now();
    double dt = std::max(0.0, now - m_lastTick);
    m_lastTick = now;

    FramePtr show;
    bool justPrepared = false, ended = false, haveMore = false, waiting = false;
    std::string error;
    {
        std::lock_guard lock(m_shared->mutex);
        auto& s = *m_shared;
        error = s.error;
        if (s.opened && !m_prepared) {
            m_prepared = justPrepared = true;
            m_duration = s.duration;
        }
        while (!s.pictures.empty() && s.pictures.front().serial != m_serial)
            s.pictures.pop_front();
        ended = s.ended && s.endedSerial == m_serial && !s.seekRequested;
        if (s.hasVideo)
            m_endTime = s.pictures.empty() ? m_endTime : std::max(m_endTime, s.pictures.back().pts + s.pictures.back().duration);
        else
            m_endTime = std::max(m_endTime, s.audioDecodedTo);
        if (m_stalled && (ended || (s.hasVideo ? s.pictures.size() >= kResumePictures : s.audioDecodedTo - m_position >= 0.5)))
            m_stalled = false;
        if (m_state == PlaybackState::Playing && !m_stalled) {
            double target = m_position + dt * m_rate;
            double available = ended ? std::numeric_limits<double>::infinity()
                             : s.hasVideo ? (s.pictures.empty() ? m_position : s.pictures.back().pts + s.pictures.back().duration)
                                          : s.audioDecodedTo;
            if (target <= available) {
                m_position = target;
            } else {
                m_position = std::max(m_position, available);
                m_stalled = true;
            }
        }
        bool popped = false;
        while (!s.pictures.empty() && (s.pictures.front().pts <= m_position + 1e-6 || m_needFrame)) {
            show = std::move(s.pictures.front().frame);
            s.pictures.pop_front();
            popped = true;
            m_needFrame = false;
        }
        haveMore = !s.pictures.empty();
        waiting = !m_prepared || m_stalled || (m_needFrame && s.hasVideo && !ended);
        s.clock = m_position;
        m_playable = std::min(std::max(s.demuxedTo, m_position), m_duration > 0 ? m_duration : s.demuxedTo);
        if (popped || !s.hasVideo)
            s.cv.notify_all();
    }
    if (!error.empty()) {
        fail(error);
        return;
    }
    if (justPrepared) {
        if (auto* c = client())
            c->enginePreparedToPlay();
    }
    const bool shown = show != nullptr;
    if (shown)
        present(std::shared_ptr<AVFrame>(show.release(), FrameFree()));
    if (m_prepared)
        setLoadState(m_stalled ? LoadState::Stalled
                     : (haveMore || ended || shown || m_loadState != LoadState::Unknown) ? (LoadState::Playable | LoadState::PlaythroughOK)
                                                                                         : LoadState::Unknown);
    if (ended && !haveMore && m_state == PlaybackState::Playing && m_position >= m_endTime) {
        if (m_duration > 0)
            m_position = std::min(std::max(m_position, m_endTime), m_duration);
        finish();
    }
    follow(waiting);
}

void FFmpegEngine::present(std::shared_ptr<AVFrame> frame)
{
    auto* c = client();
    if (!c)
        return;
    c->enginePresentFrame([weak = weak_from_this(), frame = std::move(frame)]() -> std::shared_ptr<ui::Image> {
        auto self = weak.lock();
        return self && !self->m_shutdown ? self->scale(*frame) : nullptr;
    });
}

std::shared_ptr<ui::Image> FFmpegEngine::scale(const AVFrame& frame)
{
    auto* c = client();
    if (!c)
        return nullptr;
    int w = 0, h = 0;
    c->engineFramePixelSize(frame.width, frame.height, w, h);
    if (w <= 0 || h <= 0) {
        w = frame.width;
        h = frame.height;
    }
    w = std::min(w, kMaxDimension);
    h = std::min(h, kMaxDimension);
    m_sws = sws_getCachedContext(m_sws, frame.width, frame.height, AVPixelFormat(frame.format), w, h, AV_PIX_FMT_BGRA,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_sws)
        return nullptr;
    if (!m_framePool)
        m_framePool = std::make_shared<detail::FramePool>();
    cairo_surface_t* surface = m_framePool->surface(w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    uint8_t* dst[4] = {cairo_image_surface_get_data(surface), nullptr, nullptr, nullptr};
    int stride[4] = {cairo_image_surface_get_stride(surface), 0, 0, 0};
    sws_scale(m_sws, frame.data, frame.linesize, 0, frame.height, dst, stride);
    cairo_surface_mark_dirty(surface);
    bool fitted = w != frame.width || h != frame.height;
    return ui::Image::fromSurface(surface, fitted ? ui::Screen::main().scale() : 1);
}

} // namespace media
