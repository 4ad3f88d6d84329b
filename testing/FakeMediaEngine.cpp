/*
 * Implements the fake engine's commands and reports. Each command appends a call string to
 * `calls`; play, pause and stop also set the playback state and notify the client, as a real
 * engine would. The report methods let a test push load, state or finish events to the player.
 * installFakeMediaEngines swaps the player's engine factory so each new player gets a fresh fake,
 * appended to the shared list, unless `refuse` is set.
 */
#include "testing/FakeMediaEngine.h"

#include "platform/media/MediaPlayer.h"

namespace lmtest {

void FakeMediaEngine::prepareToPlay()
{
    calls.push_back("prepareToPlay");
    prepared = true;
}

void FakeMediaEngine::play()
{
    calls.push_back("play");
    reportPlaybackState(media::PlaybackState::Playing);
}

void FakeMediaEngine::pause()
{
    calls.push_back("pause");
    reportPlaybackState(media::PlaybackState::Paused);
}

void FakeMediaEngine::stop()
{
    calls.push_back("stop");
    reportPlaybackState(media::PlaybackState::Stopped);
}

void FakeMediaEngine::shutdown() { calls.push_back("shutdown"); }

void FakeMediaEngine::setCurrentPlaybackTime(double seconds)
{
    // std::to_string prints six decimals, so seeking to 2.5 records "seek 2.500000".
    calls.push_back("seek " + std::to_string(seconds));
    position = seconds;
}

void FakeMediaEngine::setCurrentPlaybackRate(float r)
{
    calls.push_back("rate " + std::to_string(r));
    rate = r;
}

void FakeMediaEngine::reportLoadState(int s)
{
    load = s;
    // Before a client is attached, the state is stored but nobody is told.
    if (client())
        client()->engineLoadStateChanged();
}

void FakeMediaEngine::reportPlaybackState(media::PlaybackState s)
{
    state = s;
    if (client())
        client()->enginePlaybackStateChanged();
}

void FakeMediaEngine::reportFinished(media::FinishReason reason)
{
    if (client())
        client()->engineFinished(reason, {});
}

std::shared_ptr<FakeMediaEngines> installFakeMediaEngines()
{
    auto engines = std::make_shared<FakeMediaEngines>();
    // The factory captures the shared list, so the list stays alive while the factory is
    // installed, even if the test drops the pointer it got back.
    media::MediaPlayer::setEngineFactory([engines](const std::string& url, const media::Options&) -> std::shared_ptr<media::Engine> {
        if (engines->refuse)
            return nullptr;
        auto e = std::make_shared<FakeMediaEngine>(url);
        engines->made.push_back(e);
        return e;
    });
    return engines;
}

} // namespace lmtest
