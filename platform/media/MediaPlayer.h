#pragma once
#include <functional>
#include <memory>
#include <string>
#include "platform/media/Engine.h"
#include "platform/media/MediaTypes.h"

namespace media {

class VideoView;

// The media player engine's controller: one player per address played. It opens the address
// (a file path, a file URL or an http, https or rtmp URL) with options, shows the picture in
// its own view and posts the notifications of MediaTypes.h with itself as sender.
//   auto p = std::make_shared<MediaPlayer>();
//   if (p->initWithContentURLString(url, Options::defaults())) { area->addSubview(p->view()); p->prepareToPlay(); p->play(); }
// Main thread only. Destroying a player shuts its engine down (the decoder threads end); a
// player that was shut down is never used again.
class MediaPlayer : public EngineClient, public std::enable_shared_from_this<MediaPlayer> {
public:
    using EngineFactory = std::function<std::shared_ptr<Engine>(const std::string& url, const Options& options)>;

    MediaPlayer();
    ~MediaPlayer() override;
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // The designated initialiser. False when no engine takes the address (empty, or a protocol
    // other than file, http, https and rtmp); nothing else is set up then.
    virtual bool initWithContentURLString(const std::string& url, const Options& options);
    // A file URL goes on as its path, any other URL as its full text.
    bool initWithContentURL(const std::string& url, const Options& options);

    // Which engine players are built on: FFmpeg unless a test installs its own. Reset with the process.
    static void setEngineFactory(EngineFactory factory);
    // The class-wide switch for the engine's reports in the log.
    static void setLogReport(bool on);
    static bool logReport();

    const std::string& contentURLString() const { return m_url; }
    const std::shared_ptr<VideoView>& view() const { return m_view; }
    Engine* engine() const { return m_engine.get(); }

    void prepareToPlay();
    virtual void play();
    virtual void pause();
    void stop();
    void shutdown();
    bool isPlaying() const { return playbackState() == PlaybackState::Playing; }

    bool isPreparedToPlay() const;
    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double seconds);
    double duration() const;
    double playableDuration() const;
    float currentPlaybackRate() const;
    void setCurrentPlaybackRate(float rate);
    PlaybackState playbackState() const;
    int loadState() const;
    std::string error() const;
    ScalingMode scalingMode() const { return m_scalingMode; }
    void setScalingMode(ScalingMode mode);

protected:
    // This player as the weak handle of a derived type that a callback may outlive it with.
    template <class T>
    std::weak_ptr<T> weakSelf() const
    {
        return std::static_pointer_cast<T>(std::const_pointer_cast<MediaPlayer>(weak_from_this().lock()));
    }

    void enginePreparedToPlay() override;
    void engineLoadStateChanged() override;
    void enginePlaybackStateChanged() override;
    void engineFinished(FinishReason reason, const std::string& error) override;
    void enginePresentFrame(PictureMaker picture) override;
    FrameShape engineFrameShape(int sourceWidth, int sourceHeight) const override;

private:
    std::string m_url;
    std::shared_ptr<Engine> m_engine;
    std::shared_ptr<VideoView> m_view;
    ScalingMode m_scalingMode = ScalingMode::AspectFit;
};

// The engine for a URL and options, or null when the address is refused.
std::shared_ptr<Engine> makeFFmpegEngine(const std::string& url, const Options& options);

} // namespace media
