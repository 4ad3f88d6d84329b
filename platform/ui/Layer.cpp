/*
 * Keeps a tree of layers with keyed animations and draws a plain layer. The parent owns its
 * sublayers through shared pointers, and each child points back with a raw m_superlayer. Insert
 * and remove keep both links in step and call DisplayGeneration::changed. Animations are stored in
 * order under their keys, and presentationValue reads the last matching one. render applies the
 * animated opacity, rotation and scale around the frame's centre, then draws the background,
 * sublayers and border in that order.
 */
#include "platform/ui/Layer.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "platform/core/Assert.h"
#include "platform/core/Clock.h"
#include "platform/ui/Animation.h"
#include "platform/ui/DisplayGeneration.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ui {

Layer::~Layer()
{
    // Other owners may keep a sublayer alive, so its back pointer is cleared and no later
    // removeFromSuperlayer reaches this destroyed parent.
    for (auto& l : m_sublayers)
        l->m_superlayer = nullptr;
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer)
{
    LM_ASSERT_MAIN();
    insertSublayer(layer, m_sublayers.size());
}

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, size_t index)
{
    LM_ASSERT_MAIN();
    // Null is ignored, a layer can't hold itself, and a view's own layer (m_view set) is never
    // moved under another layer.
    if (!layer || layer.get() == this || layer->m_view)
        return;
    // The old parent may be the only owner, so this copy keeps the layer alive between removal and
    // insertion.
    auto keep = layer;
    layer->removeFromSuperlayer();
    // An index past the end appends: index 9 with 3 sublayers inserts at 3. Removal runs first, so
    // reinserting in the same parent counts without the layer.
    index = std::min(index, m_sublayers.size());
    m_sublayers.insert(m_sublayers.begin() + long(index), layer);
    layer->m_superlayer = this;
    DisplayGeneration::changed();
}

void Layer::removeFromSuperlayer()
{
    LM_ASSERT_MAIN();
    if (!m_superlayer)
        return;
    auto& list = m_superlayer->m_sublayers;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; }), list.end());
    m_superlayer = nullptr;
    DisplayGeneration::changed();
}

void Layer::addAnimation(const LayerAnimation& animation, const std::string& key)
{
    LM_ASSERT_MAIN();
    auto copy = std::make_shared<LayerAnimation>(animation);
    // A beginTime of zero or less means the animation starts now.
    if (copy->beginTime <= 0)
        copy->beginTime = core::now();
    DisplayGeneration::changed();
    // Replacing in place keeps the key's position, which decides precedence in presentationValue.
    for (auto& [k, a] : m_animations) {
        if (k == key) {
            a = copy;
            return;
        }
    }
    m_animations.emplace_back(key, copy);
}

void Layer::pruneFinished()
{
    const auto now = core::now();
    std::erase_if(m_animations, [now](const auto& e) { return e.second->removedOnCompletion && e.second->isFinished(now); });
}

std::shared_ptr<const LayerAnimation> Layer::animationForKey(const std::string& key)
{
    LM_ASSERT_MAIN();
    pruneFinished();
    for (auto& [k, a] : m_animations)
        if (k == key)
            return a;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys()
{
    LM_ASSERT_MAIN();
    pruneFinished();
    std::vector<std::string> keys;
    for (auto& e : m_animations)
        keys.push_back(e.first);
    return keys;
}

void Layer::removeAnimationForKey(const std::string& key)
{
    LM_ASSERT_MAIN();
    if (std::erase_if(m_animations, [&](const auto& e) { return e.first == key; }) > 0)
        DisplayGeneration::changed();
}

void Layer::removeAllAnimations()
{
    LM_ASSERT_MAIN();
    if (!m_animations.empty())
        DisplayGeneration::changed();
    m_animations.clear();
    if (m_view)
        m_view->dropAnimations(nullptr, true);
}

double Layer::presentationValue(const std::string& keyPath, double model, core::Seconds now) const
{
    LM_ASSERT_MAIN();
    // The search runs from the back, so the latest animation in the list for this key path wins.
    // One that hasn't begun is skipped, and a finished one gives the model value if removable and
    // holds its value otherwise.
    for (auto it = m_animations.rbegin(); it != m_animations.rend(); ++it) {
        const auto& a = *it->second;
        if (a.keyPath != keyPath || now < a.beginTime)
            continue;
        if (a.isFinished(now))
            return a.removedOnCompletion ? model : a.valueAt(now);
        return a.valueAt(now);
    }
    return model;
}

void Layer::clipToShape(GraphicsContext& ctx, const Rect& rect) const
{
    LM_ASSERT_MAIN();
    ctx.beginPath();
    ctx.addRoundedRect(rect, m_cornerRadius);
    ctx.clip();
}

void Layer::renderBackground(GraphicsContext& ctx, const Rect& rect, ContentMode mode, const Color& background) const
{
    if (!background.isClear()) {
        ctx.setFillColor(background);
        ctx.beginPath();
        ctx.addRoundedRect(rect, m_cornerRadius);
        ctx.fillPath();
    }
    if (m_contents)
        m_contents->draw(ctx, contentModeRect(mode, m_contents->size(), rect));
}

void Layer::renderSublayers(GraphicsContext& ctx) const
{
    for (const auto& l : m_sublayers)
        l->render(ctx);
}

void Layer::renderBorder(GraphicsContext& ctx, const Rect& rect) const
{
    if (m_borderWidth <= 0 || m_borderColor.isClear())
        return;
    // The border lies inside the bounds, as wide as asked.
    const double w = m_borderWidth;
    ctx.save();
    ctx.setLineWidth(w);
    ctx.setStrokeColor(m_borderColor);
    ctx.beginPath();
    // The stroke straddles its path, so insetting by half the width keeps it inside the bounds.
    // With width 2 and radius 10, the path is inset 1 with radius 9.
    ctx.addRoundedRect(rect.insetBy(w / 2, w / 2), std::max(0.0, m_cornerRadius - w / 2));
    ctx.strokePath();
    ctx.restore();
}

void Layer::render(GraphicsContext& ctx) const
{
    const double now = core::now();
    const double alpha = presentationValue("opacity", m_opacity, now);
    if (m_hidden || alpha <= 0)
        return;
    // A running animation tells the display to keep drawing frames.
    if (std::any_of(m_animations.begin(), m_animations.end(), [now](const auto& e) { return !e.second->isFinished(now); }))
        DisplayGeneration::drewMovingLayer();
    cairo_t* cr = ctx.cairo();
    ctx.save();
    ctx.translate(m_frame.midX(), m_frame.midY());
    // A z rotation overrides a plain rotation, whose value serves as its model.
    const double angle = presentationValue("transform.rotation.z", presentationValue("transform.rotation", 0, now), now);
    const double scale = presentationValue("transform.scale", 1, now);
    if (angle != 0)
        ctx.rotate(angle);
    if (scale != 1)
        ctx.scale(scale, scale);
    // Rotation and scale act about the centre; the origin then moves to the top-left corner.
    ctx.translate(-m_frame.width() / 2, -m_frame.height() / 2);
    // Below full opacity the layer is drawn into a group and painted at alpha once, so its
    // overlapping parts don't show through each other.
    if (alpha < 1)
        cairo_push_group(cr);
    const Rect local{0, 0, m_frame.width(), m_frame.height()};
    // This save limits the clip to background and sublayers, so the border draws unclipped above
    // them.
    ctx.save();
    if (m_masksToBounds)
        clipToShape(ctx, local);
    renderBackground(ctx, local, ContentMode::ScaleToFill, m_background);
    renderSublayers(ctx);
    ctx.restore();
    renderBorder(ctx, local);
    if (alpha < 1) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    ctx.restore();
}

} // namespace ui
