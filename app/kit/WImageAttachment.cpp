/*
 * Turns an image into a one-character attributed string for a WLabel: the text attachment carries
 * only the run's ascent, descent and width, worked out from the image size, the font's descender
 * and the insets, and a custom-drawing attribute draws the image into the run's box. The wrapper
 * holds the image, font, size and insets, and the drawing closure shares it.
 */
#include "app/kit/WImageAttachment.h"

#include "app/kit/WLabel.h"
#include "platform/ui/Image.h"

double _WImageAttachmentWrapper::ascent() const
{
    // With a 20-point image, a descender of -4 and no bottom inset, the ascent is 16, so the
    // image's bottom sits on the descender line.
    return size.height + font.descender() - edgeInsets.bottom;
}

double _WImageAttachmentWrapper::descent() const
{
    // Negative below the baseline: -4 in the example above, and a bottom inset of 2 lifts it to
    // -2.
    return font.descender() + edgeInsets.bottom;
}

double _WImageAttachmentWrapper::width() const
{
    // The side insets add to the run's width: a 20-point image with 3 points on each side takes
    // 26.
    return size.width + edgeInsets.left + edgeInsets.right;
}

void _WImageAttachmentWrapper::draw(ui::GraphicsContext& ctx, double x, double y, double w, double h) const
{
    // A null image leaves a blank run of the same metrics.
    if (image)
        image->draw(ctx, {x + edgeInsets.left, y + edgeInsets.top, w - (edgeInsets.left + edgeInsets.right),
                          h - (edgeInsets.top + edgeInsets.bottom)});
}

ui::AttributedString WImageAttachmentString(const std::shared_ptr<ui::Image>& image, const ui::Font& font,
                                            const ui::EdgeInsets& insets)
{
    // A null image gives a zero size, so the run takes only its insets' room.
    return WImageAttachmentStringWithSize(image, font, insets, image ? image->size() : ui::Size{});
}

ui::AttributedString WImageAttachmentStringWithSize(const std::shared_ptr<ui::Image>& image, const ui::Font& font,
                                                    const ui::EdgeInsets& insets, ui::Size size)
{
    // Shared by the drawing closure, which keeps the image and font alive as long as the string
    // holds it.
    auto wrapper = std::make_shared<const _WImageAttachmentWrapper>(_WImageAttachmentWrapper{image, font, size, insets});
    // Metrics only: the label draws the image itself, through the custom drawing, with the insets.
    auto box = std::make_shared<ui::TextAttachment>();
    box->ascent = wrapper->ascent();
    // Negated because the attachment takes the descent as a positive depth below the baseline.
    box->descent = -wrapper->descent();
    box->width = wrapper->width();
    WCustomDrawing draw = [wrapper](ui::GraphicsContext& ctx, double x, double y, double w, double h) {
        wrapper->draw(ctx, x, y, w, h);
    };
    // In the attachment's own font, so the line sets it on the same baseline as the text around it.
    return ui::AttributedString("x", {{ui::attr::Attachment, box},
                                      {ui::attr::Font, font},
                                      {WCustomDrawingAttributedName, std::move(draw)},
                                      {ui::attr::ForegroundColor, ui::Color::clear()}});
}
