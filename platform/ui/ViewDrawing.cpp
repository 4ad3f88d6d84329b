// A view's drawing: what marks the screen, the frame's cover, and rendering into a context.
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <cairo.h>

#include "platform/core/Assert.h"
#include "platform/core/Clock.h"
#include "platform/ui/DisplayGeneration.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace ui {

void View::setNeedsDisplay()
{
    LM_ASSERT_MAIN();
    m_needsDisplay = true;
    DisplayGeneration::changedWithin(*this);
    scheduleUpdate();
}

void DisplayGeneration::changedWithin(const View& view)
{
    LM_ASSERT_MAIN();
    if (!view.showsInWindow())
        return; // out of sight; coming into it changes everything anyway
    const auto window = view.window();
    // Content drawn a hair outside its bounds (antialiased edges) goes too.
    constexpr double kOutset = 2;
    const Rect inWindow = view.convertRect(view.bounds(), nullptr);
    const Rect r{inWindow.x() + window->frame().x() - kOutset, inWindow.y() + window->frame().y() - kOutset,
                 inWindow.width() + 2 * kOutset, inWindow.height() + 2 * kOutset};
    s_damage = s_damage ? s_damage->unionWith(r) : r;
    s_count.fetch_add(1, std::memory_order_relaxed);
}

void View::displaySubtree()
{
    LM_ASSERT_MAIN();
    auto keep = selfPtr();
    if (m_needsDisplay) {
        m_needsDisplay = false;
        display();
    }
    for (auto& sub : std::vector<std::shared_ptr<View>>(m_subviews))
        sub->displaySubtree();
}

View* View::opaqueCover(const AffineTransform& toDevice, const Rect& clip)
{
    LM_ASSERT_MAIN();
    if (m_hidden || m_alpha < 1 || !m_animations.empty() || m_layer->hasAnimations())
        return nullptr;
    // Only straight or quarter-turned placements keep a rectangle a rectangle.
    const double size = std::abs(toDevice.a) + std::abs(toDevice.b) + std::abs(toDevice.c) + std::abs(toDevice.d);
    const auto zero = [size](double v) { return std::abs(v) <= 1e-9 * size; };
    const bool rectilinear = (zero(toDevice.b) && zero(toDevice.c)) || (zero(toDevice.a) && zero(toDevice.d));
    if (!rectilinear)
        return nullptr;
    const Rect placed = toDevice.apply(m_bounds);
    constexpr double eps = 1e-6;
    const bool spans = placed.minX() <= clip.minX() + eps && placed.minY() <= clip.minY() + eps &&
                       placed.maxX() >= clip.maxX() - eps && placed.maxY() >= clip.maxY() - eps;
    View* found = nullptr;
    if (spans && m_layer->backgroundColor().a >= 1 && m_layer->cornerRadius() <= 0)
        found = this;
    // A view clipping its subviews to less than the clip, or to a rounded shape, holds no cover.
    if (m_layer->masksToBounds() && (!spans || m_layer->cornerRadius() > 0))
        return found;
    for (const auto& sub : m_subviews) {
        if (sub->m_hidden || sub->m_alpha <= 0.001)
            continue;
        if (View* inner = sub->opaqueCover(sub->toSuperview().concat(toDevice), clip))
            found = inner;
    }
    return found;
}

void View::render(GraphicsContext& ctx)
{
    auto keep = selfPtr();
    renderContent(ctx, presentation());
}

void View::renderInParent(GraphicsContext& ctx)
{
    if (m_hidden)
        return;
    const core::Seconds now = core::now();
    const Presentation p = presentation();
    double alpha = p.alpha;
    AffineTransform t = p.transform;
    if (m_layer->hasAnimations()) {
        const auto& running = m_layer->m_animations;
        if (std::any_of(running.begin(), running.end(), [now](const auto& e) { return !e.second->isFinished(now); }))
            DisplayGeneration::drewMovingLayer();
        alpha = m_layer->presentationValue("opacity", alpha, now);
        const double angle = m_layer->presentationValue("transform.rotation.z", m_layer->presentationValue("transform.rotation", 0, now), now);
        const double scale = m_layer->presentationValue("transform.scale", 1, now);
        if (scale != 1)
            t = AffineTransform::scale(scale, scale).concat(t);
        if (angle != 0)
            t = AffineTransform::rotation(angle).concat(t);
    }
    if (alpha <= 0.001)
        return;
    cairo_t* cr = ctx.cairo();
    ctx.save();
    ctx.translate(p.center.x, p.center.y);
    if (!t.isIdentity())
        ctx.concat(t);
    ctx.translate(-p.bounds.x() - p.bounds.width() / 2, -p.bounds.y() - p.bounds.height() / 2);
    if (alpha < 1) {
        cairo_push_group(cr);
        renderContent(ctx, p);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    } else {
        renderContent(ctx, p);
    }
    ctx.restore();
}

// The caller holds the view.
void View::renderContent(GraphicsContext& ctx, const Presentation& p)
{
    if (m_needsDisplay) {
        m_needsDisplay = false;
        display();
    }
    const Rect& b = p.bounds;
    // Outside the part being drawn (a display redrawing only what changed) the view's own drawing
    // is skipped; its subviews may reach out of its bounds, unless it clips them.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(ctx.cairo(), &x1, &y1, &x2, &y2);
    const bool inClip = b.width() <= 0 || b.height() <= 0 || b.intersects({x1, y1, x2 - x1, y2 - y1});
    if (!inClip && m_layer->masksToBounds())
        return;
    if (ctx.drawingStart() == this)
        ctx.skipDrawingUntil(nullptr);
    // Under the cover a frame starts from, nothing of this view's own would show.
    const bool covered = !ctx.reachedDrawingStart();
    // Only a clip needs a state of its own here: the caller's restore follows, and what is drawn
    // below saves what it changes.
    const bool clips = m_layer->masksToBounds();
    if (clips) {
        ctx.save();
        m_layer->clipToShape(ctx, b);
    }
    if (inClip && !covered) {
        m_layer->renderBackground(ctx, b, m_contentMode, p.background);
        CurrentContextScope current(ctx);
        ctx.save();
        drawRect(ctx, b);
        ctx.restore();
    }
    if (!covered)
        m_layer->renderSublayers(ctx);
    // Each subview is held while it draws, without a copy of the list per view per frame: a
    // drawing that changes the list is drawn as the list stands.
    for (size_t i = 0; i < m_subviews.size(); ++i) {
        const std::shared_ptr<View> sub = m_subviews[i];
        sub->renderInParent(ctx);
    }
    if (clips)
        ctx.restore();
    // A border lies over the subviews, so over a cover among them too.
    if (inClip && ctx.reachedDrawingStart())
        m_layer->renderBorder(ctx, b);
}

std::shared_ptr<Image> View::snapshot(double scale)
{
    LM_ASSERT_MAIN();
    return snapshot({{0, 0}, m_bounds.size}, scale);
}

std::shared_ptr<Image> View::snapshot(const Rect& rect, double scale)
{
    LM_ASSERT_MAIN();
    layoutIfNeeded();
    auto keep = selfPtr();
    ImageRenderer renderer(rect.size, false, scale);
    GraphicsContext& ctx = renderer.context();
    if (!m_hidden) {
        ctx.translate(-m_bounds.x() - rect.x(), -m_bounds.y() - rect.y());
        const Presentation p = presentation();
        if (p.alpha < 1) {
            cairo_push_group(ctx.cairo());
            renderContent(ctx, p);
            cairo_pop_group_to_source(ctx.cairo());
            cairo_paint_with_alpha(ctx.cairo(), p.alpha);
        } else {
            renderContent(ctx, p);
        }
    }
    return renderer.finishImage();
}

bool View::writePNG(const std::filesystem::path& path, double scale)
{
    LM_ASSERT_MAIN();
    auto image = snapshot(scale);
    return image && image->writePNG(path);
}

} // namespace ui
