/*
 * Creates a fresh button on each call and returns it, so the caller can show it once the list
 * scrolls far enough. The corner placement uses the view's bounds at call time.
 */
#include "app/catalog/LMScrollToTopButton.h"

#include "app/kit/UIView+Sizes.h"
#include "platform/ui/Image.h"

std::shared_ptr<ui::Button> LMScrollToTopButton::addTo(ui::View& view, double bottomInset, ui::Control::Action action)
{
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setHidden(true);
    button->setBackgroundImage(ui::Image::named("btn_top"), ui::ControlState::Normal);
    button->setBackgroundImage(ui::Image::named("btn_top_pressed"), ui::ControlState::Highlighted);
    button->sizeToFit();
    const ui::Rect bounds = view.bounds();
    Sizes::setRight(*button, bounds.width());
    Sizes::setBottom(*button, bounds.height() - bottomInset);
    // Flexible left and top margins let the view's growth move the button, keeping it at the
    // bottom-right corner.
    button->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleTopMargin);
    view.addSubview(button);
    button->addAction(ui::ControlEvent::TouchUpInside, std::move(action));
    return button;
}
