#pragma once

#include "app/live/LMLiveViewController.h"

// What the two replay screens share on top of the live screen: their teardown, which saves the
// position and closes without telling the live host, and ends every delayed call of the screen
// first so a retry queued just before quitting cannot start the video again.
class LMReplayViewController : public LMLiveViewController {
public:
    bool closed() const { return m_closed; }

protected:
    // Stops and drops the player, saves the position of playUrl, stops the counter and closes
    // the screen; once.
    void closeReplay();

private:
    bool m_closed = false;
};
