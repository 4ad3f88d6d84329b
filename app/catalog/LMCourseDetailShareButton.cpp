/*
 * Places a button's image at the top and its title at the bottom, both centred across, and reports
 * a fitting size from the same two measurements.
 */
#include "app/catalog/LMCourseDetailShareButton.h"

#include <algorithm>
#include <limits>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

ui::Size LMCourseDetailShareButton::imageSize() const
{
    const auto& image = imageView()->image();
    // A button without an image measures as zero, so the title alone shapes the layout.
    return image ? image->size() : ui::Size{};
}

ui::Size LMCourseDetailShareButton::titleSize() const
{
    constexpr double unbounded = std::numeric_limits<double>::max();
    // The title is measured without bounds, so it keeps its natural size instead of wrapping to
    // the button.
    return titleLabel()->sizeThatFits({unbounded, unbounded});
}

void LMCourseDetailShareButton::layoutSubviews()
{
    ui::Button::layoutSubviews();
    const auto b = bounds();
    const auto image = imageSize();
    imageView()->setFrame({b.x() + (b.width() - image.width) / 2, b.y(), image.width, image.height});
    const auto title = titleSize();
    titleLabel()->setFrame({b.x() + (b.width() - title.width) / 2, b.y() + b.height() - title.height, title.width, title.height});
}

ui::Size LMCourseDetailShareButton::sizeThatFits(ui::Size) const
{
    const auto image = imageSize();
    const auto title = titleSize();
    // The proposed size is ignored. The width is the wider of the two parts, and the height stacks
    // them with a gap of 2, so a 24×24 image and a 40×14 title give 40×40.
    return {std::max(title.width, image.width), image.height + 2 + title.height};
}
