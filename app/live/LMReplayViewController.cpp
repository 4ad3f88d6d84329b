/*
 * Closes a replay screen once; later calls return at once. It ends pending delayed calls and the
 * overlay's network reactions, then drops playback. It records playback time for a non-empty URL,
 * stops the counter and closes the screen.
 */
#include "app/live/LMReplayViewController.h"

#include "app/live/LMDelayedCalls.h"
#include "app/live/LMLivePlayback.h"
#include "app/live/LMPlayerOverlay.h"
#include "app/playback/LMPlayBackTimeManager.h"
#include "platform/core/Assert.h"

void LMReplayViewController::closeReplay()
{
    LM_ASSERT_MAIN();
    if (m_closed)
        return;
    m_closed = true;
    delayedCalls().end();
    overlay().endNetworkReactions();
    playback().drop(false);
    auto counter = LMPlayBackTimeManager::manager();
    if (!playback().playUrl().empty())
        counter->recordingPlaybackTime(counter->playBackTime(), playback().playUrl());
    counter->stop();
    closeScreen();
}
