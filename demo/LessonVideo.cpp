/*
 * Makes MP4 files with FFmpeg. writeLessonVideo draws a title card through the ui library's Cairo
 * image and converts it to YUV 4:2:0. An Encoder then opens H.264 and AAC encoders and an MP4
 * muxer, encodes pictures with a growing bar and a sine tone, and writes the trailer, so one
 * Encoder makes one file and open must succeed before encode. writeLoopedVideo copies a file's
 * packets several times without encoding them again, shifting each pass's timestamps. The
 * unique_ptr aliases free each FFmpeg object on every early return, and each failure goes through
 * fail.
 */
#include "demo/LessonVideo.h"

#include <cmath>
#include <cstring>
#include <memory>

#include <cairo.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/TextLayout.h"

namespace lmdemo {

namespace {

// 320x180 at 15 pictures a second. Both sides are even, as 4:2:0 chroma halves each.
constexpr int kWidth = 320, kHeight = 180, kFps = 15, kSampleRate = 44100;

struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// Closes the output's I/O first when startFile opened it, then frees the context. The context is
// freed even when no file was ever opened.
struct OutputFree {
    void operator()(AVFormatContext* oc) const
    {
        if (oc->pb)
            avio_closep(&oc->pb);
        avformat_free_context(oc);
    }
};
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Output = std::unique_ptr<AVFormatContext, OutputFree>;
// An input context comes from avformat_open_input and goes back through avformat_close_input,
// which also frees it.
struct InputFree {
    void operator()(AVFormatContext* ic) const { avformat_close_input(&ic); }
};
using Input = std::unique_ptr<AVFormatContext, InputFree>;

// Lets an error path return in one line. With a null error the message is dropped.
bool fail(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
    return false;
}

// FFmpeg's text for a negative return code.
std::string describe(int rc)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return text;
}

// Opens the file and writes the header with the index first, so a player reading over the
// network can start before the whole file has arrived.
bool startFile(AVFormatContext& out, const std::filesystem::path& file, std::string* error)
{
    if (int rc = avio_open(&out.pb, file.c_str(), AVIO_FLAG_WRITE); rc < 0)
        return fail(error, "cannot write " + file.string() + ": " + describe(rc));
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int rc = avformat_write_header(&out, &options);
    // The dictionary is freed whatever the header's result; entries the muxer did not take are
    // left in it until then.
    av_dict_free(&options);
    if (rc < 0)
        return fail(error, "cannot write the header: " + describe(rc));
    return true;
}

// The title card in YUV 4:2:0: a green gradient with the lesson's name.
Frame titleCard(const std::string& title)
{
    ui::ImageRenderer r({kWidth, kHeight}, true, 1);
    auto& ctx = r.context();
    const int bands = 18;
    // Eighteen bands, each 180 / 18 = 10 pixels high and drawn one pixel taller so no seam shows.
    // t runs from 0 to 17/18, so green falls from 0.55 to about 0.36.
    for (int i = 0; i < bands; ++i) {
        const double t = double(i) / bands;
        ctx.setFillColor(ui::Color::rgb(0.04 + 0.05 * t, 0.55 - 0.2 * t, 0.32 - 0.1 * t));
        ctx.fillRect({{0, kHeight * t}, {double(kWidth), double(kHeight) / bands + 1}});
    }
    ui::AttributedString text(title, {{ui::attr::Font, ui::Font::boldSystemFont(20)}, {ui::attr::ForegroundColor, ui::Color::white()}});
    // The text is measured and laid out in the same 300-wide box, so the measured size centres it.
    // The 10 pixels up keep it clear of the bar drawn near the bottom.
    const ui::Size box = ui::TextLayout::measure(text, {kWidth - 20.0, double(kHeight)});
    ui::TextLayout layout(text, {kWidth - 20.0, double(kHeight)});
    layout.draw(ctx, {(kWidth - box.width) / 2, (kHeight - box.height) / 2 - 10});

    auto image = r.image();
    cairo_surface_t* surface = image->surface();
    // Flushing puts Cairo's pending drawing into the surface's memory before swscale reads that
    // memory.
    cairo_surface_flush(surface);
    Frame card(av_frame_alloc());
    card->format = AV_PIX_FMT_YUV420P;
    card->width = kWidth;
    card->height = kHeight;
    // The planes may get strides wider than the picture, so every row below is reached through
    // linesize.
    if (av_frame_get_buffer(card.get(), 0) < 0)
        return nullptr;
    // Cairo keeps 32-bit native-endian ARGB: B, G, R, A in memory on this machine.
    SwsContext* sws = sws_getContext(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface), AV_PIX_FMT_BGRA,
                                     kWidth, kHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws)
        return nullptr;
    const uint8_t* src[] = {cairo_image_surface_get_data(surface)};
    const int srcStride[] = {cairo_image_surface_get_stride(surface)};
    // The source size comes from the surface, so the whole surface is scaled into the 320x180
    // frame even when the two differ.
    sws_scale(sws, src, srcStride, 0, cairo_image_surface_get_height(surface), card->data, card->linesize);
    sws_freeContext(sws);
    return card;
}

class Encoder {
public:
    bool open(const std::filesystem::path& file, std::string* error)
    {
        AVFormatContext* raw = nullptr;
        // The muxer is chosen by name; the file itself is opened only later, in startFile.
        if (int rc = avformat_alloc_output_context2(&raw, nullptr, "mp4", file.c_str()); rc < 0)
            return fail(error, "no mp4 muxer: " + describe(rc));
        m_out.reset(raw);

        const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!h264 || !aac)
            return fail(error, "the H.264 or AAC encoder is missing");

        m_video.reset(avcodec_alloc_context3(h264));
        m_video->width = kWidth;
        m_video->height = kHeight;
        m_video->pix_fmt = AV_PIX_FMT_YUV420P;
        m_video->time_base = {1, kFps};
        m_video->framerate = {kFps, 1};
        // A keyframe every 30 pictures, two seconds apart.
        m_video->gop_size = kFps * 2;
        // One thread, so the same lesson comes out byte for byte the same on every build.
        m_video->thread_count = 1;
        // x264's own options, set on its private data before the encoder is opened: the veryfast
        // preset and constant quality 30.
        av_opt_set(m_video->priv_data, "preset", "veryfast", 0);
        av_opt_set(m_video->priv_data, "crf", "30", 0);
        // MP4 carries codec headers in the container, so each encoder is told to put them in
        // extradata instead of the stream.
        if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
            m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int rc = avcodec_open2(m_video.get(), h264, nullptr); rc < 0)
            return fail(error, "cannot open H.264: " + describe(rc));

        m_audio.reset(avcodec_alloc_context3(aac));
        m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_audio->sample_rate = kSampleRate;
        // Mono AAC at 32 kbit/s. Its time base is one sample, so audio pts count samples.
        m_audio->bit_rate = 32000;
        m_audio->time_base = {1, kSampleRate};
        av_channel_layout_default(&m_audio->ch_layout, 1);
        if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
            m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int rc = avcodec_open2(m_audio.get(), aac, nullptr); rc < 0)
            return fail(error, "cannot open AAC: " + describe(rc));

        m_videoStream = avformat_new_stream(m_out.get(), nullptr);
        m_audioStream = avformat_new_stream(m_out.get(), nullptr);
        if (!m_videoStream || !m_audioStream)
            return fail(error, "cannot add streams");
        // Stream parameters come from the opened encoders, extradata included. The stream time
        // bases set here may be changed by the muxer when it writes the header, which is why send
        // rescales every packet.
        avcodec_parameters_from_context(m_videoStream->codecpar, m_video.get());
        avcodec_parameters_from_context(m_audioStream->codecpar, m_audio.get());
        m_videoStream->time_base = m_video->time_base;
        m_audioStream->time_base = m_audio->time_base;

        return startFile(*m_out, file, error);
    }

    // The picture and sound frames are allocated once and reused. av_frame_make_writable copies a
    // frame only while the encoder still holds a reference to it. A sound frame holds the
    // encoder's frame_size samples.
    bool encode(const AVFrame& card, int seconds, std::string* error)
    {
        Frame picture(av_frame_alloc());
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = kWidth;
        picture->height = kHeight;
        Frame sound(av_frame_alloc());
        sound->format = AV_SAMPLE_FMT_FLTP;
        sound->sample_rate = kSampleRate;
        sound->nb_samples = m_audio->frame_size;
        av_channel_layout_copy(&sound->ch_layout, &m_audio->ch_layout);
        if (av_frame_get_buffer(picture.get(), 0) < 0 || av_frame_get_buffer(sound.get(), 0) < 0)
            return fail(error, "out of memory");

        // e.g. 6 seconds gives 90 pictures.
        const int frames = seconds * kFps;
        int64_t samples = 0;
        for (int i = 0; i < frames; ++i) {
            if (av_frame_make_writable(picture.get()) < 0)
                return fail(error, "out of memory");
            av_frame_copy(picture.get(), &card);
            // A white bar along the bottom grows with the lesson's time.
            const int barWidth = (kWidth * (i + 1) / frames) & ~1;
            // Luma rows 170 to 175 are set to 235, video-range white.
            for (int y = kHeight - 10; y < kHeight - 4; ++y)
                std::memset(picture->data[0] + y * picture->linesize[0], 235, size_t(barWidth));
            // Chroma rows 85 to 87 cover those six luma rows; 128 is neutral, so the bar has no
            // tint.
            for (int y = (kHeight - 10) / 2; y < (kHeight - 4) / 2; ++y) {
                std::memset(picture->data[1] + y * picture->linesize[1], 128, size_t(barWidth / 2));
                std::memset(picture->data[2] + y * picture->linesize[2], 128, size_t(barWidth / 2));
            }
            picture->pts = i;
            if (!send(m_video.get(), m_videoStream, picture.get(), error))
                return false;

            // Audio up to the end of this picture.
            const int64_t until = int64_t(i + 1) * kSampleRate / kFps;
            while (samples < until) {
                if (av_frame_make_writable(sound.get()) < 0)
                    return fail(error, "out of memory");
                auto* data = reinterpret_cast<float*>(sound->data[0]);
                for (int s = 0; s < sound->nb_samples; ++s)
                    data[s] = float(0.05 * std::sin(2 * M_PI * 440.0 * double(samples + s) / kSampleRate));
                sound->pts = samples;
                samples += sound->nb_samples;
                if (!send(m_audio.get(), m_audioStream, sound.get(), error))
                    return false;
            }
        }
        // A null frame drains each encoder until AVERROR_EOF. Both are drained before the trailer
        // is written, or their last packets would be lost.
        if (!send(m_video.get(), m_videoStream, nullptr, error) || !send(m_audio.get(), m_audioStream, nullptr, error))
            return false;
        if (int rc = av_write_trailer(m_out.get()); rc < 0)
            return fail(error, "cannot finish the file: " + describe(rc));
        return true;
    }

private:
    // Sends one frame, or null to drain, then writes every packet the encoder has ready. EAGAIN
    // means the encoder wants more input; EOF means draining is over. Packets come out in the
    // codec's time base and are rescaled to the stream's. The packet is reused: receive unrefs it
    // first, and the interleaved write takes its data.
    bool send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string* error)
    {
        if (int rc = avcodec_send_frame(codec, frame); rc < 0)
            return fail(error, "cannot encode: " + describe(rc));
        Packet packet(av_packet_alloc());
        for (;;) {
            const int rc = avcodec_receive_packet(codec, packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return fail(error, "cannot encode: " + describe(rc));
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (int w = av_interleaved_write_frame(m_out.get(), packet.get()); w < 0)
                return fail(error, "cannot write: " + describe(w));
        }
    }

    Output m_out;
    Codec m_video, m_audio;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
};

} // namespace

// Remuxes the source `passes` times into one file, stream for stream. A passes value of 0 or less
// gives a file with a header and trailer but no packets.
bool writeLoopedVideo(const std::filesystem::path& source, const std::filesystem::path& file, int passes, std::string* error)
{
    AVFormatContext* raw = nullptr;
    if (int rc = avformat_open_input(&raw, source.c_str(), nullptr, nullptr); rc < 0)
        return fail(error, "cannot open " + source.string() + ": " + describe(rc));
    Input in(raw);
    if (int rc = avformat_find_stream_info(in.get(), nullptr); rc < 0)
        return fail(error, "cannot read the streams: " + describe(rc));
    // The container's duration is what later passes are shifted by, so a source without one is
    // refused.
    if (in->duration <= 0)
        return fail(error, "the video has no length");
    raw = nullptr;
    if (int rc = avformat_alloc_output_context2(&raw, nullptr, "mp4", file.c_str()); rc < 0)
        return fail(error, "no mp4 muxer: " + describe(rc));
    Output out(raw);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* stream = avformat_new_stream(out.get(), nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, in->streams[i]->codecpar) < 0)
            return fail(error, "cannot copy a stream");
        // A zero tag lets the MP4 muxer choose its own tag instead of keeping the source
        // container's.
        stream->codecpar->codec_tag = 0;
        // The output keeps the source's time base, which the muxer may replace in the header;
        // packets are rescaled at each write.
        stream->time_base = in->streams[i]->time_base;
    }
    if (!startFile(*out, file, error))
        return false;
    Packet packet(av_packet_alloc());
    if (!packet)
        return fail(error, "out of memory");
    // Each pass starts where the one before ended, the container's whole length on.
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass after the first seeks back to the container's start time, or to 0 when it has
        // none, landing on the keyframe at or before it.
        if (pass > 0)
            if (int rc = av_seek_frame(in.get(), -1, in->start_time == AV_NOPTS_VALUE ? 0 : in->start_time, AVSEEK_FLAG_BACKWARD); rc < 0)
                return fail(error, "cannot go back to the start: " + describe(rc));
        // av_read_frame fails at the end of the file or on a read error; either ends the pass.
        while (av_read_frame(in.get(), packet.get()) >= 0) {
            const AVStream* from = in->streams[packet->stream_index];
            // Pass n moves on by n container durations, converted from microseconds to this
            // stream's time base. A 10 s source in a 1/15000 base shifts pass 2 by 2 * 10 * 15000
            // = 300000.
            const int64_t shift = av_rescale_q(in->duration * pass, AV_TIME_BASE_Q, from->time_base);
            if (packet->pts != AV_NOPTS_VALUE)
                packet->pts += shift;
            if (packet->dts != AV_NOPTS_VALUE)
                packet->dts += shift;
            av_packet_rescale_ts(packet.get(), from->time_base, out->streams[packet->stream_index]->time_base);
            // The byte position refers to the source file and means nothing in the output, so it
            // is cleared.
            packet->pos = -1;
            if (int rc = av_interleaved_write_frame(out.get(), packet.get()); rc < 0)
                return fail(error, "cannot write a packet: " + describe(rc));
        }
    }
    if (int rc = av_write_trailer(out.get()); rc < 0)
        return fail(error, "cannot finish the file: " + describe(rc));
    return true;
}

bool writeLessonVideo(const std::filesystem::path& file, const std::string& title, int seconds, std::string* error)
{
    auto card = titleCard(title);
    if (!card) {
        if (error)
            *error = "cannot draw the title card";
        return false;
    }
    Encoder encoder;
    // At least one second, so the picture count is never zero. Whatever was written is removed
    // when any step fails.
    const bool ok = encoder.open(file, error) && encoder.encode(*card, std::max(1, seconds), error);
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
    return ok;
}

} // namespace lmdemo
