#include "app/kit/WLabelBase.h"

#include "platform/core/Assert.h"
#include "platform/core/PendingWork.h"

#include <algorithm>

#include "platform/core/Guard.h"
#include "platform/ui/DisplayGeneration.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/Screen.h"

namespace {

struct Snapshot {
    ui::AttributedString text;
    ui::Size size;
    int numberOfLines = 1;
    ui::LineBreakMode lineBreakMode = ui::LineBreakMode::TruncateTail;
    ui::Color background;
    double scale = 1;
    WLabelBase::Underlay underlay;
};

std::shared_ptr<ui::Image> drawBitmap(const Snapshot& s)
{
    if (s.size.width * s.size.height < 1)
        return nullptr;
    ui::ImageRenderer renderer(s.size, false, s.scale);
    ui::GraphicsContext& ctx = renderer.context();
    ctx.setFillColor(s.background);
    ctx.fillRect({{0, 0}, s.size});
    if (!s.text.empty()) {
        ui::TextLayout layout(s.text, s.size, s.numberOfLines, &s.lineBreakMode);
        // Centred vertically, as the label places its text.
        const ui::Point origin{0, (s.size.height - std::min(layout.size().height, s.size.height)) / 2};
        if (s.underlay)
            s.underlay(ctx, layout, origin);
        layout.draw(ctx, origin);
    }
    return renderer.image();
}

} // namespace

WLabelBase::WLabelBase(const ui::Rect& frame) : ui::Label(frame)
{
}

void WLabelBase::setBounds(const ui::Rect& bounds)
{
    LM_ASSERT_MAIN();
    const ui::Size old = this->bounds().size;
    ui::Label::setBounds(bounds);
    // The bitmap holds laid-out text: a new size needs a new layout, not a stretched bitmap.
    if (!(old == bounds.size))
        setNeedsDisplay();
}

void WLabelBase::display()
{
    LM_ASSERT_MAIN();
    Snapshot s{attributedText(), bounds().size, numberOfLines(), lineBreakMode(), backgroundColor(),
               ui::Screen::main().scale(), underlay()};
    const uint64_t request = ++*m_latestDrawing;
    auto queue = displayQueue();
    Shown shown{s.text.string(), s.size, s.numberOfLines};
    // A bitmap of other words or of another box (a reused row's label) must not stay on screen
    // while the new one is drawn: that one is drawn at once.
    const bool replacesOtherWords = layer().contents() && !(m_shown == shown);
    m_shown = std::move(shown);
    if (!queue || replacesOtherWords) {
        if (auto image = drawBitmap(s))
            layer().setContents(std::move(image));
        return;
    }
    queue->async([s = std::move(s), request, latest = m_latestDrawing, owner = weak_from_this(), view = this,
                  pending = core::PendingWork::start("label drawing")] {
        auto image = drawBitmap(s);
        if (!image)
            return;
        core::dispatchMainAsync(core::guarded(owner, [image, request, latest, view, pending] {
            if (*latest == request) {
                view->layer().setContents(image);
                // Drawn off the main thread: no setter of the view marked its place as changed.
                ui::DisplayGeneration::changedWithin(*view);
            }
        }));
    });
}
