#include "platform/media/VideoView.h"

#include <algorithm>
#include <utility>
#include "platform/core/Assert.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace media {

VideoView::VideoView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::hex(0x000000));
}

void VideoView::setScalingMode(ScalingMode mode)
{
    LM_ASSERT_MAIN();
    m_mode = mode;
    setNeedsDisplay();
}

void VideoView::setFrameImage(std::shared_ptr<ui::Image> image)
{
    LM_ASSERT_MAIN();
    m_picture = nullptr;
    m_frame = std::move(image);
    setNeedsDisplay();
}

void VideoView::setFramePicture(std::function<std::shared_ptr<ui::Image>()> picture)
{
    LM_ASSERT_MAIN();
    m_picture = std::move(picture);
    setNeedsDisplay();
}

const std::shared_ptr<ui::Image>& VideoView::frameImage() const
{
    LM_ASSERT_MAIN();
    if (m_picture) {
        auto make = std::exchange(m_picture, nullptr);
        if (auto image = make())
            m_frame = std::move(image);
    }
    return m_frame;
}

void VideoView::setSourceSize(int width, int height)
{
    LM_ASSERT_MAIN();
    m_sourceWidth = width;
    m_sourceHeight = height;
}

ui::Rect VideoView::fit(double sw, double sh, const ui::Rect& b, ScalingMode mode)
{
    if (sw <= 0 || sh <= 0 || b.size.width <= 0 || b.size.height <= 0)
        return {b.origin.x, b.origin.y, 0, 0};
    double w = b.size.width, h = b.size.height;
    switch (mode) {
    case ScalingMode::Fill:
        break;
    case ScalingMode::AspectFit:
    case ScalingMode::AspectFill: {
        double kx = b.size.width / sw, ky = b.size.height / sh;
        double k = mode == ScalingMode::AspectFit ? std::min(kx, ky) : std::max(kx, ky);
        w = sw * k;
        h = sh * k;
        break;
    }
    case ScalingMode::None:
        w = sw;
        h = sh;
        break;
    }
    return {b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h};
}

void VideoView::drawRect(ui::GraphicsContext& ctx, const ui::Rect&)
{
    auto frame = frameImage();
    if (!frame)
        return;
    double sw = m_sourceWidth > 0 ? m_sourceWidth : frame->pixelWidth();
    double sh = m_sourceHeight > 0 ? m_sourceHeight : frame->pixelHeight();
    // Without a scaling mode the source shows at one pixel per screen pixel.
    if (m_mode == ScalingMode::None) {
        sw /= std::max(1.0, frame->scale());
        sh /= std::max(1.0, frame->scale());
    }
    ctx.save();
    ctx.clipToRect(bounds());
    ctx.drawImage(*frame, fit(sw, sh, bounds(), m_mode));
    ctx.restore();
}

} // namespace media
