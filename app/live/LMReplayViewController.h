#pragma once

#include "app/live/LMLiveViewController.h"

// What the two replay screens share on top of the live screen: they never enter through the
// live host, so their teardown (the live screen's own) closes without telling it.
class LMReplayViewController : public LMLiveViewController {
protected:
    bool leavesLiveHost() const override { return false; }
};
