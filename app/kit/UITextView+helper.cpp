/*
 * Builds text views on a clear background. The size-based overloads turn a point size into the
 * system font and defer to the optional-based form, which fills a missing font with system 12
 * point and a missing colour with black.
 */
#include "app/kit/UITextView+helper.h"

#include "app/kit/WHelpers.h"

namespace TextViewHelper {

std::shared_ptr<ui::TextView> initWithFrame(const ui::Rect& frame, std::optional<ui::Font> font, std::optional<ui::Color> color)
{
    auto view = std::make_shared<ui::TextView>(frame);
    view->setBackgroundColor(ui::Color::clear());
    // The WSystemFont(12) argument is built even when a font is given, since arguments are
    // evaluated before value_or runs.
    view->setFont(font.value_or(WSystemFont(12)));
    view->setTextColor(color.value_or(ui::Color::black()));
    return view;
}

std::shared_ptr<ui::TextView> initWithFrame(const ui::Rect& frame, double size)
{
    return initWithFrame(frame, WSystemFont(size), ui::Color::black());
}

std::shared_ptr<ui::TextView> initWithFrame(const ui::Rect& frame, double size, const ui::Color& color)
{
    return initWithFrame(frame, WSystemFont(size), color);
}

} // namespace TextViewHelper
