#include "app/kit/UIImage+Stretch.h"

#include <cmath>

namespace Stretch {

int centerCap(double side)
{
    const int whole = int(side);
    const int half = whole / 2;
    return whole % 2 == 0 ? std::max(half - 1, 0) : half;
}

std::shared_ptr<ui::Image> stretchableImageByCenter(const ui::Image& image)
{
    return image.stretchable(centerCap(image.size().width), centerCap(image.size().height));
}

std::shared_ptr<ui::Image> stretchableImageByHeightCenter(const ui::Image& image)
{
    return image.stretchable(0, centerCap(image.size().height));
}

std::shared_ptr<ui::Image> stretchableImageByWidthCenter(const ui::Image& image)
{
    return image.stretchable(centerCap(image.size().width), 0);
}

std::shared_ptr<ui::Image> imageWithColor(const ui::Color& color)
{
    return stretchableImageByCenter(*ui::Image::filled(color, {2, 2}));
}

} // namespace Stretch
