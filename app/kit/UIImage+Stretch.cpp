/*
 * Works out centre cap sizes and makes stretchable images from them. Each entry point passes
 * centerCap for a side that stretches and 0 for a side that does not.
 */
#include "app/kit/UIImage+Stretch.h"

#include <algorithm>
#include <cmath>

namespace Stretch {

int centerCap(double side)
{
    // The half of the real size: a 10.5-point image (21 pixels at scale 2) has cap 5, not 4.
    const double half = side / 2;
    const double cap = std::floor(half);
    // 10 gives half 5, which is exact, so 4; 11 gives floor 5.5, so 5; 2 gives 0. The max keeps
    // side 0, which would give -1, at 0.
    return std::max(int(cap == half ? cap - 1 : cap), 0);
}

int rightCapWidth(const ui::Image& image)
{
    // A 10-wide image with left cap 4 gives 10 - 4 - 1 = 5.
    return int(image.size().width - image.leftCapWidth() - 1);
}

int bottomCapHeight(const ui::Image& image)
{
    return int(image.size().height - image.topCapHeight() - 1);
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
    // centerCap(2) is 0, so the whole one-colour image stretches evenly.
    return stretchableImageByCenter(*ui::Image::filled(color, {2, 2}));
}

} // namespace Stretch
