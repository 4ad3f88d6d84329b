/*
 * Lays out the tab-style bar button and builds the white text button used on bar items.
 */
#include "app/kit/WNavigationBarButton.h"

#include "app/kit/WHelpers.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

void WNavigationBarButtonTabBarStyle::layoutSubviews()
{
    ui::Button::layoutSubviews();
    const ui::Size box = bounds().size;
    const ui::Size title = titleLabel()->sizeThatFits(box);
    // Centres the title horizontally with its bottom on the bottom edge. For a 60×44 box and a
    // 30×14 title, the origin is (15, 30).
    titleLabel()->setFrame({{(box.width - title.width) / 2, box.height - title.height}, title});
    const auto image = currentImage();
    const ui::Size own = image ? image->size() : ui::Size{};
    // Centres the image at its own size along the top edge. With no image, the frame is
    // zero-sized.
    imageView()->setFrame({{(box.width - own.width) / 2, 0}, own});
}

std::shared_ptr<ui::Button> WBarTextButton(const std::string& title)
{
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setTitle(title, ui::ControlState::Normal);
    button->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    button->titleLabel()->setFont(WSystemFont(14));
    button->sizeToFit();
    return button;
}
