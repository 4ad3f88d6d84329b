#include "app/playback/player/HitView.h"

#include "platform/media/VideoView.h"

std::shared_ptr<ui::View> HitView::hitTest(ui::Point point, const ui::Event* event)
{
    auto hit = ui::Control::hitTest(point, event);
    if (hit && std::dynamic_pointer_cast<media::VideoView>(hit))
        return selfPtr();
    return hit;
}
