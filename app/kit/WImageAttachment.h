#pragma once

#include <memory>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace ui {
class GraphicsContext;
class Image;
} // namespace ui

// An image shown inline in a WLabel's text, sitting on the font's descender line.
struct _WImageAttachmentWrapper {
    std::shared_ptr<ui::Image> image;
    ui::Font font;
    ui::Size size;
    ui::EdgeInsets edgeInsets;

    // The run's metrics; the descent is signed like the font's descender (negative below the
    // baseline), so the run spans descent..ascent around the baseline.
    double ascent() const;
    double descent() const;
    double width() const;
    // Draws the image into the run's box (x, y from its top-left) less the insets.
    void draw(ui::GraphicsContext& ctx, double x, double y, double width, double height) const;
};

// A one-character text ("x", never visible) taking the image's place in a line of a WLabel.
ui::AttributedString WImageAttachmentString(const std::shared_ptr<ui::Image>& image, const ui::Font& font,
                                            const ui::EdgeInsets& insets = {});
ui::AttributedString WImageAttachmentStringWithSize(const std::shared_ptr<ui::Image>& image, const ui::Font& font,
                                                    const ui::EdgeInsets& insets, ui::Size size);
