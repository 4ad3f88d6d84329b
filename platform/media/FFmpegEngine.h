#pragma once
#include <memory>
#include <string>
#include <thread>
#include "platform/media/Engine.h"
#include "platform/media/FrameTurn.h"

struct SwsContext;
struct AVFrame;

namespace core {
class Timer;
}
namespace ui {
class SurfacePool;
}

namespace media {

namespace detail {
struct DecodeShared;
}

// The engine on FFmpeg's libraries. A worker thread opens the address (protocols limited to
// file, http, https, and rtmp where the build has it), demuxes and decodes: pictures into a
// short queue, sound resampled into the audio sink. The main loop keeps the clock (the run
// loop's, times the rate), shows each picture when its time comes, scaled with libswscale to
// the view's size, and stops the clock while the queue runs dry (buffering).
//   auto e = FFmpegEngine::create("/path/lesson.mp4", Options::defaults());
// Main thread only. shutdown() and destruction stop the worker and wait for it.
class FFmpegEngine final : public Engine, public std::enable_shared_from_this<FFmpegEngine> {
public:
    // Null when the address names a protocol the engine does not open.
    static std::shared_ptr<FFmpegEngine> create(const std::string& url, const Options& options);
    FFmpegEngine(std::string url, Options options);
    ~FFmpegEngine() override;

    void prepareToPlay() override;
    void play() override;
    void pause() override;
    void stop() override;
    void shutdown() override;

    bool isPreparedToPlay() const override { return m_prepared; }
    double currentPlaybackTime() const override { return m_position; }
    void setCurrentPlaybackTime(double seconds) override;
    double duration() const override { return m_duration; }
    double playableDuration() const override { return m_playable; }
    float currentPlaybackRate() const override { return m_rate; }
    void setCurrentPlaybackRate(float rate) override { m_rate = rate; }
    PlaybackState playbackState() const override { return m_state; }
    int loadState() const override { return m_loadState; }
    std::string error() const override { return m_error; }

private:
    void tick();
    // Keeps the main loop's tick only while the engine follows something: the clock while
    // playing, or the decoder while waiting (not open yet, a picture asked for, a stall). The
    // decoder's own wakes (opened, ended, failed) tick it otherwise, so a paused or finished
    // player costs the loop nothing.
    void follow(bool waiting);
    void setState(PlaybackState state);
    void setLoadState(int state);
    void fail(const std::string& error);
    void finish();
    // Hands the client a picture to show, scaled when it draws.
    void present(std::shared_ptr<AVFrame> frame);
    // Whether the picture last handed over reads the same as this one, made for the view as it
    // stands now.
    bool showsAlready(const AVFrame& frame) const;
    // The picture scaled for the client's view now (main thread; the scaler is the engine's).
    Picture scale(const AVFrame& frame);
    void stopWorker();

    std::string m_url;
    Options m_options;
    std::shared_ptr<detail::DecodeShared> m_shared;
    std::thread m_worker;
    std::shared_ptr<core::Timer> m_timer;
    SwsContext* m_sws = nullptr;
    std::shared_ptr<ui::SurfacePool> m_framePool;
    detail::FrameTurn m_frameTurn;
    std::shared_ptr<AVFrame> m_shownFrame;  // the source of the picture last handed over
    EngineClient::FrameShape m_madeShape{}; // how the latest picture was made

    bool m_started = false;
    bool m_prepared = false;
    bool m_finished = false;
    bool m_failed = false;
    bool m_shutdown = false;
    bool m_stalled = false;
    bool m_needFrame = true; // show the next picture even while paused (after a seek)
    PlaybackState m_state = PlaybackState::Stopped;
    int m_loadState = LoadState::Unknown;
    double m_position = 0;
    double m_duration = 0;
    double m_playable = 0;
    double m_lastTick = 0;
    double m_endTime = 0;
    float m_rate = 1;
    uint64_t m_serial = 0;
    std::string m_error;
    std::string m_refusal; // why the address may not be opened here
};

} // namespace media
