#include "app/kit/WNavigationBarButton.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

void WNavigationBarButtonTabBarStyle::layoutSubviews()
{
    ui::Button::layoutSubviews();
    const ui::Size box = bounds().size;
    const ui::Size title = titleLabel()->sizeThatFits(box);
    titleLabel()->setFrame({{(box.width - title.width) / 2, box.height - title.height}, title});
    const auto image = currentImage();
    const ui::Size own = image ? image->size() : ui::Size{};
    imageView()->setFrame({{(box.width - own.width) / 2, 0}, own});
}
