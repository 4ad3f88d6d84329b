#pragma once
#include <functional>
#include <memory>
#include "platform/media/MediaTypes.h"
#include "platform/ui/View.h"

namespace media {

// Where a player draws its picture: the latest frame, placed by the scaling mode on black. The
// frames are opaque (a video's pictures), made at the size they show on the screen.
// Main thread only.
class VideoView : public ui::View {
public:
    explicit VideoView(const ui::Rect& frame = {});

    ScalingMode scalingMode() const { return m_mode; }
    void setScalingMode(ScalingMode mode);
    // The picture shown now; a picture handed in lazily is made here, when first wanted. Its
    // pixels stand turned by frameQuarterTurns().
    const std::shared_ptr<ui::Image>& frameImage() const;
    int frameQuarterTurns() const;
    void setFrameImage(std::shared_ptr<ui::Image> image);
    void setFramePicture(std::function<Picture()> picture);
    // The size of the source picture, which frames are fitted by (pixels).
    void setSourceSize(int width, int height);

    // Pixels per point where the view was last drawn (a window may draw at another density than
    // the screen's), or 0 before it is drawn: pictures are made for it.
    double drawnScale() const { return m_drawnScale; }
    // Clockwise quarter turns the view was last drawn with on the screen (0 where its drawing
    // turns by no whole quarter): pictures are made turned so.
    int drawnQuarterTurns() const { return m_drawnTurns; }

    // Where a source of that size goes inside bounds, in points.
    static ui::Rect fit(double sourceWidth, double sourceHeight, const ui::Rect& bounds, ScalingMode mode);

    void drawRect(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    const Picture& picture() const;

    mutable Picture m_frame;
    mutable std::function<Picture()> m_picture;
    ScalingMode m_mode = ScalingMode::None;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    double m_drawnScale = 0;
    int m_drawnTurns = 0;
};

} // namespace media
