#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"

// A label that draws itself into a bitmap, off the main thread when it has a queue, and shows
// the bitmap as its layer's contents.
//   class MyLabel : public WLabelBase { ... displayQueue() answers a serial queue ... };
// Main thread only. display() copies what it draws (text, size, colours and whatever the
// underlay captures), so the queue never touches the label. A bitmap is handed back on the main
// queue only to a living label and only when it is still the latest drawing asked for;
// destroying the label turns its pending drawings into no-ops. A first drawing, or a restyle of
// the words and box already shown, goes to the queue; new words or a new size over a bitmap
// (a reused row's label) are drawn at once, so no frame shows another text or a stretched one.
// Highlighting is ignored, and a size below one square point draws nothing and keeps the old
// contents.
class WLabelBase : public ui::Label {
public:
    // Draws beneath the glyphs, given the layout and the top-left it is drawn at.
    using Underlay = std::function<void(ui::GraphicsContext&, const ui::TextLayout&, ui::Point)>;

    explicit WLabelBase(const ui::Rect& frame = {});

    void display() override;
    void drawRect(ui::GraphicsContext& ctx, const ui::Rect& rect) override {}
    void setBounds(const ui::Rect& bounds) override;
    void setHighlighted(bool highlighted) override {}

protected:
    // Null draws on the calling thread.
    virtual std::shared_ptr<core::DispatchQueue> displayQueue() const = 0;
    // Called on the main thread; the function it answers runs on the drawing queue.
    virtual Underlay underlay() const { return {}; }

private:
    // The words and box the layer's contents were last asked to show.
    struct Shown {
        std::string text;
        ui::Size size;
        int numberOfLines = 1;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    std::optional<Shown> m_shown;
    std::shared_ptr<uint64_t> m_latestDrawing = std::make_shared<uint64_t>(0);
};
