/*
 * Decodes one media address with FFmpeg on a worker thread. run() opens the input and its codecs,
 * then loops reading packets, queuing pictures in the shared state and writing sound, converted to
 * interleaved 16-bit stereo, to the sink. Engine and worker meet only in DecodeShared under its
 * mutex. The engine asks for seeks and moves the clock; the worker reports opening, how far it has
 * read and decoded, the end and any error, then calls wake. A seek's serial tags later pictures.
 */
#include "platform/media/Decoder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#include "platform/media/AudioSink.h"
#include "platform/media/DecodeShared.h"

namespace media::detail {

namespace {

constexpr size_t kMaxQueuedPictures = 8;   // decoded pictures waiting for their time
constexpr double kAudioAhead = 1.0;        // seconds of sound decoded ahead of the clock (no picture)
// Counted by decodePacket and receive together and reset by any accepted packet, so the 65th
// failure in a row ends playback.
constexpr int kMaxDecodeErrors = 64;       // consecutive broken packets before giving up
// With a stated length of 120 s, input whose last picture or sound ends before 119 s is reported
// as cut short.
constexpr double kShortfall = 1.0;         // a stream ending this much before its stated length is cut short

std::string avError(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

std::string whitelist()
{
    std::string list = "file,http,https,tcp,tls";
    if (schemeAllowed("rtmp"))
        list += ",rtmp";
    return list;
}

} // namespace

// The scheme file, http or https passes at once. rtmp passes only if FFmpeg lists it among its
// input protocols (the 0 asks for input ones); any other scheme is refused.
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

Decoder::Decoder(std::shared_ptr<DecodeShared> shared, std::string url, Options options, std::function<void()> wake)
    : m_shared(std::move(shared)), m_url(std::move(url)), m_options(std::move(options)), m_wake(std::move(wake))
{
}

Decoder::~Decoder()
{
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    swr_free(&m_swr);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avformat_close_input(&m_format);
}

void Decoder::run()
{
    std::string error = open();
    if (error.empty())
        error = loop();
    // An error is posted only when the engine did not ask to end, since abort makes blocking
    // FFmpeg calls fail on purpose.
    if (!error.empty() && !m_shared->abort) {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->error = error;
        }
        m_wake();
    }
}

// FFmpeg polls this during blocking I/O; a nonzero answer makes the call give up with
// AVERROR_EXIT, so abort can end a stalled open or read.
int Decoder::interrupted(void* opaque)
{
    return static_cast<DecodeShared*>(opaque)->abort ? 1 : 0;
}

std::string Decoder::open()
{
    m_format = avformat_alloc_context();
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_format || !m_frame || !m_packet)
        return "out of memory";
    m_format->interrupt_callback = {&Decoder::interrupted, m_shared.get()};
    AVDictionary* dict = nullptr;
    bool optionsSet = true;
    // A failing av_dict_set turns optionsSet false, and the && skips the rest. The whitelist is
    // set last, and flags 0 replace an existing entry, so any protocol_whitelist among the
    // caller's options is overridden.
    for (auto& [k, v] : m_options.format)
        optionsSet = optionsSet && av_dict_set(&dict, k.c_str(), v.c_str(), 0) >= 0;
    // Without its whitelist the demuxer would follow any protocol a playlist names.
    optionsSet = optionsSet && av_dict_set(&dict, "protocol_whitelist", whitelist().c_str(), 0) >= 0;
    if (!optionsSet) {
        av_dict_free(&dict);
        return "cannot set the media's options";
    }
    // On failure avformat_open_input frees the context and nulls m_format. The dictionary comes
    // back holding only unused options, so it is freed either way.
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
        // One frame's length from the guessed rate, kept between 1/240 s and 1 s. For example,
        // 30000/1001 fps gives about 0.0334 s, and an unknown rate gives 1/25 s.
        m_frameDuration = fps.num > 0 && fps.den > 0 ? std::clamp(av_q2d(av_inv_q(fps)), 1.0 / 240, 1.0) : 1.0 / 25;
    }
    if (m_audioIndex >= 0) {
        std::string e = openCodec(m_audioIndex, m_audio);
        if (e.empty())
            e = openResampler();
        // Sound that cannot be decoded or converted is fatal only without a picture. Otherwise its
        // objects are released and the index is cleared, so its packets are skipped.
        if (!e.empty()) {
            if (m_videoIndex < 0)
                return e;
            swr_free(&m_swr); // a picture without its sound still plays
            avcodec_free_context(&m_audio);
            m_audioIndex = -1;
        }
    }
    // start_time is in AV_TIME_BASE units (microseconds) and is subtracted from every time so
    // playback starts at 0; for example, 1400000 gives 1.4 s.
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

std::string Decoder::openCodec(int index, AVCodecContext*& ctx)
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

std::string Decoder::openResampler()
{
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&m_swr, &out, AV_SAMPLE_FMT_S16, AudioSink::kRate, &m_audio->ch_layout, m_audio->sample_fmt,
                            m_audio->sample_rate, 0, nullptr) < 0 ||
        swr_init(m_swr) < 0)
        return "cannot convert the sound";
    m_sink = AudioSink::open();
    return {};
}

double Decoder::seconds(int64_t ts, int index) const
{
    // A missing timestamp reads as -1, meaning unknown. With time base 1/90000 and a start of 1.4
    // s, ts 270000 gives 3.0 - 1.4 = 1.6 s.
    return ts == AV_NOPTS_VALUE ? -1 : ts * av_q2d(m_format->streams[index]->time_base) - m_start;
}

bool Decoder::waitForRoom()
{
    std::unique_lock lock(m_shared->mutex);
    // True means go on. That is always the case on abort or a seek and never at the end of the
    // current serial. Otherwise it goes on while fewer than 8 pictures wait or, without pictures,
    // while sound is under 1 s ahead of the clock: at clock 10.0, sound decoded to 10.8 goes on
    // and sound decoded to 11.0 waits.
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

// Takes the request under the lock and resets what the engine sees: the queue is cleared, the end
// is forgotten and sound pacing restarts from the target.
void Decoder::seekIfAsked()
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
    // Converts back to the file's clock in AV_TIME_BASE units: a target of 5 s with a start of 1.4
    // s gives 6400000.
    int64_t ts = int64_t((target + m_start) * AV_TIME_BASE);
    // With no stream index, times are in AV_TIME_BASE, and max_ts at the target lands at or before
    // it.
    avformat_seek_file(m_format, -1, INT64_MIN, ts, ts, 0);
    if (m_video)
        avcodec_flush_buffers(m_video);
    if (m_audio)
        avcodec_flush_buffers(m_audio);
    m_dropBefore = target;
    m_lastEnd = target;
    m_errors = 0;
}

std::string Decoder::loop()
{
    while (true) {
        if (!waitForRoom())
            return {};
        seekIfAsked();
        int rc = av_read_frame(m_format, m_packet);
        // The end of input is AVERROR_EOF, or any other read error once the byte stream reports
        // its end. AVERROR_EXIT is excluded because it is the abort answer.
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

std::string Decoder::decodePacket(const AVPacket& packet)
{
    int index = packet.stream_index;
    if (index != m_videoIndex && index != m_audioIndex)
        return {};
    // Records how far input has been read; for example, a packet at 3.0 s lasting 0.04 s raises
    // demuxedTo to 3.04.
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

std::string Decoder::receive(AVCodecContext* ctx, int index)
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
        // takePicture may have moved the frame's data out, in which case unref just clears it for
        // the next receive.
        av_frame_unref(m_frame);
    }
}

void Decoder::takePicture(double pts)
{
    // A time before the start or far past the stated length would stall the clock: the picture
    // follows the one before it instead.
    if (pts < 0 || (m_duration > 0 && pts > m_duration + kShortfall))
        pts = m_lastEnd;
    m_lastEnd = std::max(m_lastEnd, pts + m_frameDuration);
    // After a seek to 5 s with 0.04 s frames, a picture at 4.96 ends at 5.0 and is dropped, while
    // one at 4.98 is kept.
    if (pts + m_frameDuration <= m_dropBefore)
        return;
    if (m_frame->width <= 0 || m_frame->height <= 0 || m_frame->width > kMaxDimension || m_frame->height > kMaxDimension)
        return;
    FramePtr copy(av_frame_alloc());
    if (!copy)
        return;
    av_frame_move_ref(copy.get(), m_frame);
    std::lock_guard lock(m_shared->mutex);
    // A seek asked meanwhile clears the queue anyway, and this picture carries the old serial.
    if (m_shared->seekRequested)
        return; // superseded
    m_shared->pictures.push_back({std::move(copy), pts, m_frameDuration, m_serial});
}

void Decoder::takeSound(double pts)
{
    // An upper bound covering this input plus what the resampler holds, so the buffer is large
    // enough.
    int outFrames = swr_get_out_samples(m_swr, m_frame->nb_samples);
    if (outFrames <= 0)
        return;
    m_sound.resize(size_t(outFrames) * AudioSink::kChannels);
    uint8_t* out = reinterpret_cast<uint8_t*>(m_sound.data());
    int got = swr_convert(m_swr, &out, outFrames, const_cast<const uint8_t**>(m_frame->extended_data), m_frame->nb_samples);
    if (got > 0)
        m_sink->write(m_sound.data(), got);
    // For example, 1024 samples at 48000 Hz add about 0.0213 s. An unknown start counts as 0, and
    // a zero rate counts as 1.
    double end = (pts >= 0 ? pts : 0) + double(m_frame->nb_samples) / std::max(1, m_frame->sample_rate);
    m_audioEnd = std::max(m_audioEnd, end);
    std::lock_guard lock(m_shared->mutex);
    m_shared->audioDecodedTo = std::max(m_shared->audioDecodedTo, end);
}

std::string Decoder::drain()
{
    // A null packet makes each decoder give up held frames. The flush afterwards lets it accept
    // packets again after a later seek.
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
    // If the media states 120 s but reached only 100 s, then 101 < 120, so it is reported cut
    // short unless the last seek target was 119 s or later.
    if (m_duration > 0 && reached + kShortfall < m_duration && m_dropBefore + kShortfall < m_duration)
        return "the media is cut short: it ends at " + std::to_string(int(reached)) + " s of " +
               std::to_string(int(m_duration)) + " s";
    {
        std::lock_guard lock(m_shared->mutex);
        // A seek that arrived meanwhile restarts decoding, so no end is reported.
        if (!m_shared->seekRequested) {
            m_shared->ended = true;
            m_shared->endedSerial = m_serial;
            m_shared->demuxedTo = std::max(m_shared->demuxedTo, m_duration);
        }
    }
    m_wake();
    return {};
}

} // namespace media::detail
