#include "app/live/LMReplayViewController.h"

#include "app/kit/UIViewController+Navigation.h"
#include "app/playback/LMMediaPlayer.h"
#include "app/playback/LMPlayBackTimeManager.h"
#include "platform/media/VideoView.h"
#include "platform/core/Assert.h"

void LMReplayViewController::closeReplay()
{
    LM_ASSERT_MAIN();
    if (m_closed)
        return;
    m_closed = true;
    cancelPerforms();
    if (auto player = mediaPlayer()) {
        player->stop();
        player->shutdown();
        if (player->view())
            player->view()->removeFromSuperview();
        setMediaPlayer(nullptr);
    }
    auto counter = LMPlayBackTimeManager::manager();
    if (!playUrl().empty())
        counter->recordingPlaybackTime(counter->playBackTime(), playUrl());
    counter->stop();
    Navigation::pzDismissViewControllerAnimated(*this, true);
}
