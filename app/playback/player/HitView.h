#pragma once
#include "platform/ui/Control.h"

// The player area: a control that answers for touches on the media player's video view, so
// they reach the area's own control events and gestures; its other subviews (the bars and their
// buttons) keep their touches.
class HitView : public ui::Control {
public:
    using ui::Control::Control;
    std::shared_ptr<ui::View> hitTest(ui::Point point, const ui::Event* event = nullptr) override;
};
