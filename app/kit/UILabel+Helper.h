/*
 * Makes labels of any class L, defaulting to the plain label. Both factories set the font, the
 * text colour and the background, which is clear by default; they differ in how the font is given
 * and in line breaking.
 */
#pragma once

#include <memory>

#include "app/kit/WHelpers.h"
#include "platform/ui/Label.h"

// Label factories: a new label of the asked class with a zero frame.
namespace LabelHelper {

template <class L = ui::Label>
std::shared_ptr<L> labelWithFont(const ui::Font& font, const ui::Color& color = ui::Color::black(),
                                 const ui::Color& backgroundColor = ui::Color::clear())
{
    auto label = std::make_shared<L>();
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(backgroundColor);
    // Only this factory sets word wrapping; labelWithFontSize keeps the label's own line-break
    // mode.
    label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    return label;
}

template <class L = ui::Label>
std::shared_ptr<L> labelWithFontSize(double size, const ui::Color& color = ui::Color::black(),
                                     const ui::Color& backgroundColor = ui::Color::clear())
{
    auto label = std::make_shared<L>();
    // The point size goes through WSystemFont.
    label->setFont(WSystemFont(size));
    label->setTextColor(color);
    label->setBackgroundColor(backgroundColor);
    return label;
}

} // namespace LabelHelper
