#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace ui {

// Shows an image placed by the view's content mode (scale to fill unless set); its natural
// size is the image's. Takes no touches unless enabled. Main thread only.
class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = {});
    explicit ImageView(std::shared_ptr<Image> image);

    const std::shared_ptr<Image>& image() const { return m_image; }
    virtual void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(std::shared_ptr<Image> image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

protected:
    void didMoveToWindow() override;

private:
    // The image shrunk to the pixels it covers, kept once it is drawn at one size twice.
    struct Shrunk {
        std::shared_ptr<Image> from;
        Size pixels;                  // the size it covers, in device pixels
        std::shared_ptr<Image> image; // null until asked for twice
    };
    bool drawShrunk(GraphicsContext& ctx, const std::shared_ptr<Image>& image, const Rect& placed);

    std::shared_ptr<Image> m_image;
    std::shared_ptr<Image> m_highlightedImage;
    bool m_highlighted = false;
    Shrunk m_shrunk;
};

} // namespace ui
