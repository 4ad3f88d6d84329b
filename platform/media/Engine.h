#pragma once
#include <functional>
#include <memory>
#include <string>
#include "platform/media/MediaTypes.h"

namespace ui {
class Image;
struct Size;
} // namespace ui

namespace media {

// What an engine tells its player. Called on the main thread only.
class EngineClient {
public:
    virtual ~EngineClient() = default;
    virtual void enginePreparedToPlay() = 0;
    virtual void engineLoadStateChanged() = 0;
    virtual void enginePlaybackStateChanged() = 0;
    virtual void engineFinished(FinishReason reason, const std::string& error) = 0;
    // The picture due now, scaled when it is first wanted: one overtaken before anything draws it
    // is never scaled. The maker answers null once the engine is gone.
    using PictureMaker = std::function<Picture()>;
    virtual void enginePresentFrame(PictureMaker picture) = 0;
    // How a source picture of w by h pixels is made for the view: the pixel size it is scaled to
    // (of an even width where it is scaled), and the quarter turns the view is drawn with.
    struct FrameShape {
        int width = 0, height = 0;
        int quarterTurns = 0;
    };
    virtual FrameShape engineFrameShape(int sourceWidth, int sourceHeight) const = 0;
};

// The machinery under a player: it opens an address, decodes it and keeps the clock. The
// FFmpeg engine is the real one; tests script a fake one with the same interface.
// Main thread only; an engine may run worker threads of its own, which shutdown() ends.
// The client is borrowed: the player that owns the engine clears it before it goes.
class Engine {
public:
    virtual ~Engine() = default;
    void setClient(EngineClient* client) { m_client = client; }

    virtual void prepareToPlay() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Releases the decoder and its threads; the engine is never used again.
    virtual void shutdown() = 0;

    virtual bool isPreparedToPlay() const = 0;
    virtual double currentPlaybackTime() const = 0;
    virtual void setCurrentPlaybackTime(double seconds) = 0;
    virtual double duration() const = 0;
    virtual double playableDuration() const = 0;
    virtual float currentPlaybackRate() const = 0;
    virtual void setCurrentPlaybackRate(float rate) = 0;
    virtual PlaybackState playbackState() const = 0;
    virtual int loadState() const = 0;
    // Why playback failed, empty while it has not.
    virtual std::string error() const = 0;

protected:
    EngineClient* client() const { return m_client; }

private:
    EngineClient* m_client = nullptr;
};

} // namespace media
