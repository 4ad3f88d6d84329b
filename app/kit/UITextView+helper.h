#pragma once

#include <memory>
#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextView.h"

// Text views on a clear background with a font and a colour.
namespace TextViewHelper {

// System 12 points and black when no font or colour is given.
std::shared_ptr<ui::TextView> initWithFrame(const ui::Rect& frame, std::optional<ui::Font> font, std::optional<ui::Color> color);
// The system font of the size, in black or in the colour.
std::shared_ptr<ui::TextView> initWithFrame(const ui::Rect& frame, double size);
std::shared_ptr<ui::TextView> initWithFrame(const ui::Rect& frame, double size, const ui::Color& color);

} // namespace TextViewHelper
