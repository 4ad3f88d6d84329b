#pragma once

#include <memory>

#include "platform/ui/Image.h"

namespace Blurry {

// The side of the box a level asks for, always odd: 0.5 gives 49, 0.37 gives 35, 2 gives 199;
// a level above 2, below 0.1 or not a number counts as 0.5.
int boxSize(double level);
// A copy of the image convolved with that box, edges extended; same size and scale.
std::shared_ptr<ui::Image> blurryImageWithBlurLevel(const ui::Image& image, double level);

} // namespace Blurry
