#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/Color.h"
#include "platform/ui/ContentMode.h"
#include "platform/ui/Geometry.h"

namespace ui {

class GraphicsContext;
class Image;
class LayerAnimation;
class View;

// The drawn surface of a view (and of plain sublayers such as hairlines): background, corner
// radius, border, contents image, sublayers and keyed animations. A view's own layer takes
// the view's geometry; a sublayer has its own frame in its parent layer. Main thread, except
// that a layer's contents may be prepared elsewhere and set on the main thread.
//   auto line = Layer::make();  line->setFrame({0, 79.5, 320, 0.5});
//   line->setBackgroundColor(Color::hex(0xE1E1E1));  cell->layer().addSublayer(line);
class Layer : public std::enable_shared_from_this<Layer> {
public:
    static std::shared_ptr<Layer> make() { return std::make_shared<Layer>(); }
    Layer() = default;
    virtual ~Layer();

    // Geometry of a sublayer in its parent layer (a view's layer follows its view instead).
    const Rect& frame() const { return m_frame; }
    void setFrame(const Rect& f) { m_frame = f; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool h) { m_hidden = h; }
    double opacity() const { return m_opacity; }
    void setOpacity(double o) { m_opacity = o; }

    const Color& backgroundColor() const { return m_background; }
    void setBackgroundColor(const Color& c) { m_background = c; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double r) { m_cornerRadius = r; }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double w) { m_borderWidth = w; }
    const Color& borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& c) { m_borderColor = c; }
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool m) { m_masksToBounds = m; }
    const std::shared_ptr<Image>& contents() const { return m_contents; }
    void setContents(std::shared_ptr<Image> image) { m_contents = std::move(image); }

    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    void addSublayer(const std::shared_ptr<Layer>& layer);
    void insertSublayer(const std::shared_ptr<Layer>& layer, size_t index);
    void removeFromSuperlayer();
    Layer* superlayer() const { return m_superlayer; }
    // The view whose layer this is, or null for a plain layer.
    View* view() const { return m_view; }

    // Adding under a key already used replaces that animation.
    void addAnimation(const LayerAnimation& animation, const std::string& key);
    // Null once the animation finished (unless it stays on completion).
    std::shared_ptr<const LayerAnimation> animationForKey(const std::string& key);
    std::vector<std::string> animationKeys();
    void removeAnimationForKey(const std::string& key);
    // Also stops the view animations of this layer's view (their completions get false).
    void removeAllAnimations();

    // The animated value of a key path at a time, or model when nothing animates it.
    double presentationValue(const std::string& keyPath, double model, core::Seconds now) const;
    bool hasAnimations() const { return !m_animations.empty(); }

    // Draws a plain layer (not a view's) in its parent layer's coordinates.
    void render(GraphicsContext& ctx) const;
    // The pieces of drawing a layer within rect, in order: background and contents, then (after
    // the view's own drawing) the sublayers, and the border above all children.
    void renderBackground(GraphicsContext& ctx, const Rect& rect, ContentMode contentMode, const Color& background) const;
    void clipToShape(GraphicsContext& ctx, const Rect& rect) const;
    void renderSublayers(GraphicsContext& ctx) const;
    void renderBorder(GraphicsContext& ctx, const Rect& rect) const;

private:
    friend class View;
    void pruneFinished();

    Rect m_frame;
    bool m_hidden = false;
    double m_opacity = 1;
    Color m_background = Color::clear();
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    Color m_borderColor = Color::black();
    bool m_masksToBounds = false;
    std::shared_ptr<Image> m_contents;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    Layer* m_superlayer = nullptr;
    View* m_view = nullptr;
    std::vector<std::pair<std::string, std::shared_ptr<LayerAnimation>>> m_animations;
};

} // namespace ui
