#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/kit/WLabelBase.h"
#include "platform/ui/GraphicsContext.h"

// Custom attributes a WLabel draws beneath its glyphs, over the box of each run they cover.
// Values: a ui::Color (filled), any value (a red line one device pixel high along the bottom),
// a WCustomDrawing (called with the box).
inline const std::string WBackgroundColorAttributeName = "WBackgroundColorAttributeName";
inline const std::string WUnderLineAttibuteName = "WUnderLineAttibuteName";
inline const std::string WCustomDrawingAttributedName = "WCustomDrawingAttributedName";
// Runs on the drawing queue: it must only draw.
using WCustomDrawing = std::function<void(ui::GraphicsContext& ctx, double x, double y, double width, double height)>;

// The label of styled text: inline images, custom backgrounds and underlines, and links
// (ui::attr::Link runs) that turn light grey while touched and call linkHandler when the touch
// ends on them. Draws on "WLabel.AsyncDrawingQueue" unless drawsAsynchronously is off.
//   auto l = std::make_shared<WLabel>();  l->setAttributedText(text);  l->addLink("lm://root", {0, 6});
//   l->setLinkHandler([](WLabel&, const std::string& link) { open(link); });
// Main thread only (drawing works on a copy, see WLabelBase).
class WLabel : public WLabelBase {
public:
    using LinkHandler = std::function<void(WLabel& label, const std::string& link)>;

    explicit WLabel(const ui::Rect& frame = {});

    static std::shared_ptr<core::DispatchQueue> drawingQueue();

    void setText(const std::string& text) override;
    void setAttributedText(const ui::AttributedString& text) override;

    using WLabelBase::setBackgroundColor;
    using WLabelBase::setTextColor;
    // Styling of ranges of the current text (UTF-8 byte ranges); clearWAttributes drops it all.
    void setBackgroundColor(const ui::Color& color, ui::Range range);
    void setUnderlinedRange(ui::Range range);
    void setTextColor(const ui::Color& color, ui::Range range);
    void addLink(const std::string& link, ui::Range range);
    // Styles the first case-insensitive match of text in a window around index; no match, no change.
    void setBackgroundColor(const ui::Color& color, const std::string& text, size_t index);
    void setTextColor(const ui::Color& color, const std::string& text, size_t index);
    // Sets the text again as it was last set.
    void clearWAttributes();

    double lineSpacing() const { return m_lineSpacing; }
    // Applies to the text already set (replacing its paragraph style), not to text set later.
    void setLineSpacing(double points);
    const LinkHandler& linkHandler() const { return m_linkHandler; }
    void setLinkHandler(LinkHandler handler) { m_linkHandler = std::move(handler); }
    bool drawsAsynchronously() const { return m_drawsAsynchronously; }
    void setDrawsAsynchronously(bool async) { m_drawsAsynchronously = async; }
    // The link under the finger while a touch that began on it lasts.
    std::optional<std::string> hitAttribute() const;

    // The byte index of the character under a point (3 points of slack above and below each
    // line), or ui::Range::npos.
    size_t indexOfPoint(ui::Point point) const;

    // Whole points; numberOfLines limits the height.
    ui::Size sizeThatFits(ui::Size size) const override;
    ui::Size intrinsicContentSize() const override;

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

protected:
    std::shared_ptr<core::DispatchQueue> displayQueue() const override;
    Underlay underlay() const override;

private:
    // A link is its value over the whole stretch that carries it.
    struct Hit {
        std::string link;
        ui::Range range;
        friend bool operator==(const Hit&, const Hit&) = default;
    };

    // Runs on the drawing queue, on copies of the label's state.
    static void drawWAttributes(ui::GraphicsContext& ctx, const ui::TextLayout& layout, ui::Point origin,
                                const std::optional<Hit>& hit, double scale);
    void changeText(const std::function<void(ui::AttributedString&)>& change);
    std::optional<ui::Range> rangeNear(const std::string& text, size_t index) const;
    std::optional<Hit> linkUnder(const ui::TouchSet& touches) const;
    void setHit(std::optional<Hit> hit);

    std::variant<std::string, ui::AttributedString> m_source;
    bool m_drawsAsynchronously = true;
    double m_lineSpacing = 0;
    LinkHandler m_linkHandler;
    std::optional<Hit> m_hit;
};

// The height of the text laid out at a width with unbounded height, all lines, rounded up to
// whole points: what a row holding a WLabel of that width needs.
double WLabelHeightOfAttributedString(const ui::AttributedString& text, double width);
