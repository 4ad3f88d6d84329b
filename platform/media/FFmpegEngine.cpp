/*
 * Runs playback on a decode worker and the main loop that share one detail::DecodeShared under its
 * mutex. create() vets and routes the address, prepareToPlay() starts the worker, and tick() on
 * the main loop reads the shared state, advances the clock by elapsed time times the rate, takes
 * the pictures that are due and reports prepared, load state, errors and the end to the client. A
 * seek bumps a serial that the worker's pictures carry, so anything queued before it is dropped.
 * present() hands the client a closure that scales a picture into a pooled cairo surface only when
 * it draws, turning the source first where that is cheaper.
 */
#include "platform/media/FFmpegEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <cairo.h>
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}
#include "platform/core/Guard.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ThreadName.h"
#include "platform/media/DecodeShared.h"
#include "platform/media/Decoder.h"
#include "platform/media/FrameTurn.h"
#include "platform/media/MediaPlayer.h"
#include "platform/net/Settings.h"
#include "platform/net/Url.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SurfacePool.h"

namespace media {

namespace {

constexpr size_t kResumePictures = 3;      // pictures needed to leave buffering
// Interval of the repeating main-loop timer that follow() keeps.
constexpr core::Seconds kTick = 0.01;

using detail::FrameFree;
using detail::FramePtr;
using detail::kMaxDimension;

// Network addresses go where the transport settings send every other request: refused at once
// under closed routing, a routed host to its loopback address with its own name in the Host
// header and the certificate check, and TLS always verified. Answers the refusal, if any.
std::string routeNetworkAddress(std::string& address, Options& options)
{
    if (auto refusal = net::routeRefusal(address))
        return "cannot open the media: " + refusal->message;
    // An address that does not parse is left as it is, with no options added.
    auto parsed = net::parseURL(address);
    if (!parsed)
        return {};
    if (parsed->isSecure()) {
        options.format["tls_verify"] = "1";
        if (auto ca = net::caFile(); !ca.empty())
            options.format["ca_file"] = ca;
    }
    // Only the first route applies: its host, lowercased, must equal the parsed host, and its port
    // must be zero (any port) or equal the address's port.
    for (const auto& route : net::hostRoutes()) {
        std::string host = route.host;
        std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (host != parsed->host || (route.port != 0 && route.port != parsed->port))
            continue;
        // The Host header names the port only when it is not the scheme's default: a secure
        // address on 443 sends the bare name, one on 8443 sends name:8443.
        bool defaultPort = parsed->port == (parsed->isSecure() ? 443 : 80);
        std::string hostHeader = parsed->host + (defaultPort ? "" : ":" + std::to_string(parsed->port));
        // A toPort of zero keeps the address's own port.
        int port = route.toPort != 0 ? route.toPort : parsed->port;
        address = parsed->scheme + "://" + route.address + ":" + std::to_string(port) + parsed->path +
                  (parsed->query.empty() ? "" : "?" + parsed->query);
        // Prepended, so any headers the caller already set still follow the Host line.
        options.format["headers"] = "Host: " + hostHeader + "\r\n" + options.format["headers"];
        // The connection goes to the route's address, but the certificate is still checked against
        // the name that was asked for.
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
    // Empty addresses and addresses holding a NUL byte get no engine.
    if (url.empty() || url.find('\0') != std::string::npos)
        return nullptr;
    std::string address = url;
    auto colon = url.find(':');
    auto slash = url.find('/');
    // A colon before any slash marks a scheme. For example, "http:x" has the scheme http, while
    // "a/b:c" has its slash first and is taken as a path.
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
        std::string scheme = url.substr(0, colon);
        std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (!detail::schemeAllowed(scheme))
            return nullptr;
    } else {
        address = "file:" + url; // a path, even one whose name holds a colon later on
        // Local paths skip routing and leave m_refusal empty.
        return std::make_shared<FFmpegEngine>(std::move(address), options);
    }
    // Routing edits a copy, so the caller's options are not changed.
    Options routed = options;
    std::string refusal = routeNetworkAddress(address, routed);
    auto engine = std::make_shared<FFmpegEngine>(std::move(address), std::move(routed));
    // A refusal still yields an engine: the worker reports it as the decode error, so the client
    // hears of it through fail() on the first tick.
    engine->m_refusal = std::move(refusal);
    return engine;
}

FFmpegEngine::FFmpegEngine(std::string url, Options options)
    : m_url(std::move(url)), m_options(std::move(options)), m_shared(std::make_shared<detail::DecodeShared>())
{
}

FFmpegEngine::~FFmpegEngine()
{
    // The worker is joined before the scaler is freed.
    stopWorker();
    sws_freeContext(m_sws);
}

void FFmpegEngine::stopWorker()
{
    // Wakes the worker from any wait on cv so that it sees abort. join then blocks until the
    // decoder returns.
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
    // Runs once. A second call, or a call after shutdown, does nothing.
    if (m_started || m_shutdown)
        return;
    m_started = true;
    m_lastTick = core::now();
    // The worker wakes the main loop for what it finds; the engine may be gone by then.
    auto wake = [weak = weak_from_this()] {
        core::RunLoop::main().post(core::guarded(weak, [](auto& self) { self.tick(); }));
    };
    // The thread holds the shared state and copies of the address, options and refusal, never the
    // engine. It reaches the engine only through wake, which posts a tick guarded by a weak
    // reference.
    m_worker = std::thread([shared = m_shared, url = m_url, options = m_options, refusal = m_refusal, wake] {
        core::setCurrentThreadName("media-decode");
        // A refused address opens nothing: the error is set and the main loop is woken so that
        // tick() fails the engine.
        if (!refusal.empty()) {
            {
                std::lock_guard lock(shared->mutex);
                shared->error = refusal;
            }
            wake();
            return;
        }
        detail::Decoder(shared, url, options, wake).run();
    });
    // Waiting for the decoder to open keeps the timer running.
    follow(true);
}

void FFmpegEngine::follow(bool waiting)
{
    // For example, a paused engine with waiting false drops the timer. Right after a seek, waiting
    // is true, so the timer stays until the first picture arrives.
    const bool busy = m_started && !m_shutdown && !m_failed && (waiting || m_state == PlaybackState::Playing);
    if (busy && !m_timer) {
        // Reset so that the first tick's dt does not include the time the engine spent idle.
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
    // After the end or stop(), playing again starts from the beginning.
    if (m_finished) {
        m_finished = false;
        setCurrentPlaybackTime(0);
    }
    // Without this, the first tick would move the clock on by the whole time spent paused.
    m_lastTick = core::now();
    setState(PlaybackState::Playing);
    follow(true);
}

void FFmpegEngine::pause()
{
    LM_ASSERT_MAIN();
    // Leaves the timer in place; the next tick's follow() drops it unless that tick is still
    // waiting.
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
    // Every public entry point checks m_shutdown, so the engine stays inert from here on.
    m_shutdown = true;
    stopWorker();
    m_shownFrame.reset();
    std::lock_guard lock(m_shared->mutex);
    m_shared->pictures.clear();
}

void FFmpegEngine::setCurrentPlaybackTime(double seconds)
{
    LM_ASSERT_MAIN();
    // A non-finite time is ignored.
    if (m_shutdown || m_failed || !std::isfinite(seconds))
        return;
    // For example, with a duration of 60, -5 becomes 0 and 75 becomes 60. While the duration is
    // still 0 (unknown), only the lower bound applies.
    seconds = std::max(0.0, seconds);
    if (m_duration > 0)
        seconds = std::min(seconds, m_duration);
    m_position = seconds;
    m_finished = false;
    // Makes tick() show the first picture after the seek even while paused.
    m_needFrame = true;
    {
        std::lock_guard lock(m_shared->mutex);
        // The new serial makes tick() drop pictures queued before the seek and ignore an end
        // reported for them.
        m_serial = ++m_shared->serial;
        m_shared->seekRequested = true;
        m_shared->seekTarget = seconds;
        m_shared->clock = seconds;
        m_shared->pictures.clear();
        m_shared->ended = false;
    }
    m_shared->cv.notify_all();
    // The clock holds until enough is decoded at the new place.
    m_stalled = true;
    // The client hears of the stall only once the media has opened.
    if (m_prepared)
        setLoadState(LoadState::Stalled);
    follow(true);
}

void FFmpegEngine::setState(PlaybackState state)
{
    // The client is told only of real changes; setLoadState does the same.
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
    // From here on, tick() returns at once and play() does nothing.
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
    // Lets the next play() restart from 0.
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
    // Clamped so that the clock never runs backwards.
    double dt = std::max(0.0, now - m_lastTick);
    m_lastTick = now;

    FramePtr show;
    bool justPrepared = false, ended = false, haveMore = false, waiting = false;
    std::string error;
    {
        std::lock_guard lock(m_shared->mutex);
        auto& s = *m_shared;
        error = s.error;
        // The first tick that sees the media open marks it prepared and takes its duration; the
        // client is told only after the lock is released.
        if (s.opened && !m_prepared) {
            m_prepared = justPrepared = true;
            m_duration = s.duration;
        }
        while (!s.pictures.empty() && s.pictures.front().serial != m_serial)
            s.pictures.pop_front();
        // An end counts only for the current serial and not while a seek is pending.
        ended = s.ended && s.endedSerial == m_serial && !s.seekRequested;
        // m_endTime never decreases. It is the furthest end (pts plus duration) of any picture
        // queued, or, for audio only, how far the audio is decoded.
        if (s.hasVideo)
            m_endTime = s.pictures.empty() ? m_endTime : std::max(m_endTime, s.pictures.back().pts + s.pictures.back().duration);
        else
            m_endTime = std::max(m_endTime, s.audioDecodedTo);
        // The stall ends at the end of the media, with kResumePictures pictures queued, or, for
        // audio only, with half a second decoded past the position.
        if (m_stalled && (ended || (s.hasVideo ? s.pictures.size() >= kResumePictures : s.audioDecodedTo - m_position >= 0.5)))
            m_stalled = false;
        if (m_state == PlaybackState::Playing && !m_stalled) {
            // For example, at rate 1 with dt 0.01, a position of 5.00 targets 5.01. If the last
            // queued picture ends at 5.005, the position stops there and the engine stalls.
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
        // Every picture already due is taken and only the last one is kept to show. m_needFrame
        // takes the front picture even before its time.
        while (!s.pictures.empty() && (s.pictures.front().pts <= m_position + 1e-6 || m_needFrame)) {
            show = std::move(s.pictures.front().frame);
            s.pictures.pop_front();
            popped = true;
            m_needFrame = false;
        }
        haveMore = !s.pictures.empty();
        // Waiting keeps the timer: not yet prepared, stalled, or a video picture still owed after
        // a seek.
        waiting = !m_prepared || m_stalled || (m_needFrame && s.hasVideo && !ended);
        // Publishes the position for the worker to read as the clock.
        s.clock = m_position;
        // For example, with 30 s demuxed, position 12 and duration 20, playable is 20. Demuxing
        // behind the position still reports the position.
        m_playable = std::min(std::max(s.demuxedTo, m_position), m_duration > 0 ? m_duration : s.demuxedTo);
        // Wakes the worker when room was made in the queue, and on every tick when there is no
        // video.
        if (popped || !s.hasVideo)
            s.cv.notify_all();
    }
    // Handled after the lock is released, since fail() calls into the client.
    if (!error.empty()) {
        fail(error);
        return;
    }
    if (justPrepared) {
        if (auto* c = client())
            c->enginePreparedToPlay();
    }
    const bool shown = show != nullptr;
    // The shared pointer takes over the frame with the same deleter.
    if (shown)
        present(std::shared_ptr<AVFrame>(show.release(), FrameFree()));
    // Outside a stall, the media reads as playable once a picture or the end has been seen, or
    // once a load state has already been set.
    if (m_prepared)
        setLoadState(m_stalled ? LoadState::Stalled
                     : (haveMore || ended || shown || m_loadState != LoadState::Unknown) ? (LoadState::Playable | LoadState::PlaythroughOK)
                                                                                         : LoadState::Unknown);
    // The end is reached only when the queue is empty, the clock is running and the position has
    // passed the last decoded time. The position is then kept within the duration.
    if (ended && !haveMore && m_state == PlaybackState::Playing && m_position >= m_endTime) {
        if (m_duration > 0)
            m_position = std::min(std::max(m_position, m_endTime), m_duration);
        finish();
    }
    follow(waiting);
}

bool FFmpegEngine::showsAlready(const AVFrame& frame) const
{
    const AVFrame* shown = m_shownFrame.get();
    // A frame of a different format or size never matches.
    if (!shown || shown->format != frame.format || shown->width != frame.width || shown->height != frame.height)
        return false;
    auto* c = client();
    // A change in the view's size or turn since the last picture was made means it must be made
    // again.
    const auto shape = c->engineFrameShape(frame.width, frame.height);
    if (shape.width != m_madeShape.width || shape.height != m_madeShape.height || shape.quarterTurns != m_madeShape.quarterTurns)
        return false;
    const auto format = AVPixelFormat(frame.format);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    // Hardware frames do not hold pixels in data, so they never match.
    if (!d || (d->flags & AV_PIX_FMT_FLAG_HWACCEL))
        return false;
    for (int p = 0; p < av_pix_fmt_count_planes(format); ++p) {
        // Only the visible bytes of each row are compared; any padding up to linesize is ignored.
        const int bytes = av_image_get_linesize(format, frame.width, p);
        const bool chroma = (p == 1 || p == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
        // For example, 4:2:0 at a height of 1081 has 541 chroma rows. Planar RGB planes keep the
        // full height.
        const int rows = chroma ? AV_CEIL_RSHIFT(frame.height, d->log2_chroma_h) : frame.height;
        if (bytes <= 0 || !frame.data[p] || !shown->data[p])
            return false;
        for (int y = 0; y < rows; ++y)
            if (std::memcmp(frame.data[p] + ptrdiff_t(y) * frame.linesize[p], shown->data[p] + ptrdiff_t(y) * shown->linesize[p], size_t(bytes)) != 0)
                return false;
    }
    return true;
}

void FFmpegEngine::present(std::shared_ptr<AVFrame> frame)
{
    auto* c = client();
    if (!c)
        return;
    // A still lesson (a slide, a card) decodes to the same picture again and again: the one on
    // the screen stands for it, unless the view's size or turn has changed since it was made.
    if (showsAlready(*frame))
        return;
    // Kept so the next picture can be compared with it.
    m_shownFrame = frame;
    // The closure holds the frame and only a weak reference to the engine, so a picture drawn
    // after shutdown or destruction comes out empty.
    c->enginePresentFrame([weak = weak_from_this(), frame = std::move(frame)]() -> Picture {
        auto self = weak.lock();
        return self && !self->m_shutdown ? self->scale(*frame) : Picture{};
    });
}

Picture FFmpegEngine::scale(const AVFrame& frame)
{
    auto* c = client();
    if (!c)
        return {};
    auto shape = c->engineFrameShape(frame.width, frame.height);
    // Records the shape as the client asked for it, before the fallback below, so that
    // showsAlready() compares like with like.
    m_madeShape = shape;
    // With no size from the view, the picture keeps the source's size.
    if (shape.width <= 0 || shape.height <= 0) {
        shape.width = frame.width;
        shape.height = frame.height;
    }
    int w = std::min(shape.width, kMaxDimension), h = std::min(shape.height, kMaxDimension);
    // For a view drawn turned, the source is turned before it is scaled, where it is the
    // smaller of the two: the picture then lands row by row instead of being turned on the screen.
    const AVFrame* source = &frame;
    int turns = 0;
    // The source is turned only when it has no more pixels than the target, and only if FrameTurn
    // can turn its format. Otherwise turns stays 0 and the drawing turns the picture.
    if (shape.quarterTurns != 0 && int64_t(frame.width) * frame.height <= int64_t(w) * h) {
        if (const AVFrame* turned = m_frameTurn.turn(frame, shape.quarterTurns)) {
            source = turned;
            turns = shape.quarterTurns;
            // A quarter or three-quarter turn swaps the target's width and height.
            if (turns % 2 != 0)
                std::swap(w, h);
            // For example, a width of 1081 becomes 1082.
            w = std::min(2 * ((w + 1) / 2), kMaxDimension & ~1); // the scaler's even width
        }
    }
    // The cached context is reused while the source and target stay the same, and is remade
    // otherwise.
    m_sws = sws_getCachedContext(m_sws, source->width, source->height, AVPixelFormat(source->format), w, h, AV_PIX_FMT_BGRA,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_sws)
        return {};
    // The picture on screen, the one drawn next and one spare.
    if (!m_framePool)
        m_framePool = ui::SurfacePool::make(3);
    cairo_surface_t* surface = m_framePool->surface(CAIRO_FORMAT_ARGB32, w, h, ui::SurfacePool::Contents::Overwritten);
    // The surface in its error state is released here.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return {};
    }
    // Cairo needs a flush before its pixels are written directly, and mark_dirty after.
    cairo_surface_flush(surface);
    uint8_t* dst[4] = {cairo_image_surface_get_data(surface), nullptr, nullptr, nullptr};
    int stride[4] = {cairo_image_surface_get_stride(surface), 0, 0, 0};
    sws_scale(m_sws, source->data, source->linesize, 0, source->height, dst, stride);
    cairo_surface_mark_dirty(surface);
    // A picture scaled to the view carries the screen's scale; one left at the source's size
    // carries 1.
    const bool fitted = w != source->width || h != source->height;
    // turns tells the client how far the pixels are already turned.
    return {ui::Image::fromSurface(surface, fitted ? ui::Screen::main().scale() : 1), turns};
}

} // namespace media
