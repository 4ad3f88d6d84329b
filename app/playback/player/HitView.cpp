/*
 * Sorts touches between the player area and its subviews. A hit on a media::VideoView is
 * redirected to the area itself, while hits on any other subview are returned unchanged. Each
 * touch phase then uses ui::Control's handling only when the first touch's view is this area, and
 * ui::View's otherwise.
 */
#include "app/playback/player/HitView.h"

#include "platform/media/VideoView.h"
#include "platform/ui/Touch.h"

std::shared_ptr<ui::View> HitView::hitTest(ui::Point point, const ui::Event* event)
{
    auto hit = ui::Control::hitTest(point, event);
    if (hit && std::dynamic_pointer_cast<media::VideoView>(hit))
        return selfPtr();
    return hit;
}

bool HitView::onPicture(const ui::TouchSet& touches) const
{
    // Only the first touch of the set is checked. An empty set counts as not on the picture.
    return !touches.empty() && touches.front()->view().get() == this;
}

void HitView::touchesBegan(const ui::TouchSet& touches, const ui::Event& event)
{
    onPicture(touches) ? ui::Control::touchesBegan(touches, event) : ui::View::touchesBegan(touches, event);
}

void HitView::touchesMoved(const ui::TouchSet& touches, const ui::Event& event)
{
    onPicture(touches) ? ui::Control::touchesMoved(touches, event) : ui::View::touchesMoved(touches, event);
}

void HitView::touchesEnded(const ui::TouchSet& touches, const ui::Event& event)
{
    onPicture(touches) ? ui::Control::touchesEnded(touches, event) : ui::View::touchesEnded(touches, event);
}

void HitView::touchesCancelled(const ui::TouchSet& touches, const ui::Event& event)
{
    onPicture(touches) ? ui::Control::touchesCancelled(touches, event) : ui::View::touchesCancelled(touches, event);
}
