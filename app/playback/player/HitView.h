#pragma once
#include "platform/ui/Control.h"

// The player area: a control that answers for touches on the media player's video view, so
// they reach the area's own control events and gestures; its other subviews (the bars and their
// buttons) keep their touches. A touch a bar lets through (its background, a label) is the
// bar's, not the picture's: the area passes it on as a plain view would, sending no control event.
class HitView : public ui::Control {
public:
    using ui::Control::Control;
    std::shared_ptr<ui::View> hitTest(ui::Point point, const ui::Event* event = nullptr) override;

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    bool onPicture(const ui::TouchSet& touches) const;
};
