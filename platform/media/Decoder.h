#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "platform/media/MediaTypes.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace media {

class AudioSink;

namespace detail {

struct DecodeShared;

// Whether an address of that scheme may be opened: file, http, https, and rtmp where the build
// has it.
bool schemeAllowed(const std::string& scheme);

// The worker: owns every FFmpeg object but the scaler, and lives on its own thread.
class Decoder {
public:
    Decoder(std::shared_ptr<DecodeShared> shared, std::string url, Options options, std::function<void()> wake);
    ~Decoder();

    void run();

private:
    static int interrupted(void* opaque);

    std::string open();
    std::string openCodec(int index, AVCodecContext*& ctx);
    std::string openResampler();
    double seconds(int64_t ts, int index) const;
    // Waits while enough is decoded; answers false once asked to end.
    bool waitForRoom();
    void seekIfAsked();
    std::string loop();
    std::string decodePacket(const AVPacket& packet);
    std::string receive(AVCodecContext* ctx, int index);
    void takePicture(double pts);
    void takeSound(double pts);
    // The end of the input: what the decoders still hold comes out, then the end is told.
    std::string drain();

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

} // namespace detail
} // namespace media
