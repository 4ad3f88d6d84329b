#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

namespace media {

// Where decoded sound goes: interleaved signed 16-bit samples at the sink's rate.
// write() is called on the decoding thread only.
class AudioSink {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    virtual ~AudioSink() = default;
    virtual void write(const int16_t* samples, int frames) = 0;

    // The device's sink, or a null sink where there is no sound device (as on this platform).
    static std::unique_ptr<AudioSink> open();
};

// Takes every sample and plays none; it counts what it was given.
class NullAudioSink final : public AudioSink {
public:
    void write(const int16_t*, int frames) override { m_frames += frames; }
    int64_t framesWritten() const { return m_frames; }

private:
    std::atomic<int64_t> m_frames{0};
};

} // namespace media
