#include "platform/ui/ImageView.h"

#include "platform/core/Assert.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace ui {

ImageView::ImageView(const Rect& frame) : View(frame)
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(std::shared_ptr<Image> image) : ImageView(Rect{})
{
    if (image)
        setBounds({0, 0, image->size().width, image->size().height});
    m_image = std::move(image);
}

void ImageView::setImage(std::shared_ptr<Image> image)
{
    LM_ASSERT_MAIN();
    if (image == m_image)
        return;
    m_image = std::move(image);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image)
{
    LM_ASSERT_MAIN();
    m_highlightedImage = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted)
{
    LM_ASSERT_MAIN();
    m_highlighted = highlighted;
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const
{
    LM_ASSERT_MAIN();
    return m_image ? m_image->size() : Size{};
}

Size ImageView::intrinsicContentSize() const
{
    LM_ASSERT_MAIN();
    return m_image ? m_image->size() : Size{kNoIntrinsicMetric, kNoIntrinsicMetric};
}

void ImageView::drawRect(GraphicsContext& ctx, const Rect& rect)
{
    const auto& img = m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
    if (!img)
        return;
    if (img->isResizable())
        img->draw(ctx, rect);
    else
        img->draw(ctx, contentModeRect(contentMode(), img->size(), rect));
}

} // namespace ui
