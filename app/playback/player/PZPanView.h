#pragma once
#include "app/playback/player/LMPanImageView.h"
#include "app/playback/player/PZPlayerProgressSlider.h"

// The older player's seek overlay: the same as LMPanImageView, bound to the older slider.
class PZPanView : public LMPanImageView {
public:
    using LMPanImageView::LMPanImageView;
    void setProgressSlide(const std::shared_ptr<PZPlayerProgressSlider>& slider)
    {
        if (slider)
            bind(slider->maxValueObservable(), slider->progressObservable());
    }
};
