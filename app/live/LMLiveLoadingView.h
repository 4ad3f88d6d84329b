#pragma once

#include "app/playback/player/PZLoadingView.h"

// The live player's loading overlay: the same dimmed picture and turning wheel as the older
// player's, the wheel turning exactly while the overlay is shown ("RotateAnimation").
class LMLiveLoadingView : public PZLoadingView {
public:
    using PZLoadingView::PZLoadingView;
};
