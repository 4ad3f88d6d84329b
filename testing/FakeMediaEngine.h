#pragma once
#include <memory>
#include <string>
#include <vector>
#include "platform/media/Engine.h"

namespace lmtest {

// A scripted engine for screen tests: it records what the player asks and reports what the test
// says. play, pause and stop change the state and report it, as the real engine does.
class FakeMediaEngine : public media::Engine {
public:
    explicit FakeMediaEngine(std::string url) : url(std::move(url)) {}

    void prepareToPlay() override;
    void play() override;
    void pause() override;
    void stop() override;
    void shutdown() override;
    bool isPreparedToPlay() const override { return prepared; }
    double currentPlaybackTime() const override { return position; }
    void setCurrentPlaybackTime(double seconds) override;
    double duration() const override { return length; }
    double playableDuration() const override { return buffered; }
    float currentPlaybackRate() const override { return rate; }
    void setCurrentPlaybackRate(float r) override;
    media::PlaybackState playbackState() const override { return state; }
    int loadState() const override { return load; }
    std::string error() const override { return {}; }

    // What the engine reports, as the real one would.
    void reportLoadState(int state);
    void reportPlaybackState(media::PlaybackState state);
    void reportFinished(media::FinishReason reason = media::FinishReason::PlaybackEnded);

    std::string url;
    std::vector<std::string> calls;
    bool prepared = false;
    double position = 0;
    double length = 0;
    double buffered = 0;
    float rate = 1;
    media::PlaybackState state = media::PlaybackState::Stopped;
    int load = 0;
};

// Every player made while installed gets a fake engine, listed here in order of creation.
struct FakeMediaEngines {
    std::vector<std::shared_ptr<FakeMediaEngine>> made;
    bool refuse = false; // the next players fail to initialise
    std::shared_ptr<FakeMediaEngine> last() const { return made.empty() ? nullptr : made.back(); }
};
std::shared_ptr<FakeMediaEngines> installFakeMediaEngines();

} // namespace lmtest
