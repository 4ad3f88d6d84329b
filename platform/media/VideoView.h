#pragma once
#include <memory>
#include "platform/media/MediaTypes.h"
#include "platform/ui/View.h"

namespace media {

// Where a player draws its picture: the latest frame, placed by the scaling mode on black.
// Main thread only.
class VideoView : public ui::View {
public:
    explicit VideoView(const ui::Rect& frame = {});

    ScalingMode scalingMode() const { return m_mode; }
    void setScalingMode(ScalingMode mode);
    const std::shared_ptr<ui::Image>& frameImage() const { return m_frame; }
    void setFrameImage(std::shared_ptr<ui::Image> image);
    // The size of the source picture, which frames are fitted by (pixels).
    void setSourceSize(int width, int height);

    // Where a source of that size goes inside bounds, in points.
    static ui::Rect fit(double sourceWidth, double sourceHeight, const ui::Rect& bounds, ScalingMode mode);

    void drawRect(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    std::shared_ptr<ui::Image> m_frame;
    ScalingMode m_mode = ScalingMode::None;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
};

} // namespace media
