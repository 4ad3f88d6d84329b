#pragma once

#include <memory>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

// Stretchable images whose caps sit at the image's centre.
namespace Stretch {

// The floor of half the side, one less when the half is exact: 10 gives 4, 11 gives 5, 10.5 gives 5.
int centerCap(double side);
// What lies right of (below) the cap and its one-point middle: width - left cap - 1.
int rightCapWidth(const ui::Image& image);
int bottomCapHeight(const ui::Image& image);
std::shared_ptr<ui::Image> stretchableImageByCenter(const ui::Image& image);
std::shared_ptr<ui::Image> stretchableImageByHeightCenter(const ui::Image& image);
std::shared_ptr<ui::Image> stretchableImageByWidthCenter(const ui::Image& image);
// A 2x2 point image of one colour, stretchable by its centre: bar and button backgrounds.
std::shared_ptr<ui::Image> imageWithColor(const ui::Color& color);

} // namespace Stretch
