#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"

namespace ui {

// A read-only text: plain (one font, colour and alignment) or attributed, wrapped to its
// width up to numberOfLines (0: no limit) and truncated per lineBreakMode. The text is
// centred vertically in the bounds. Layout is cached until the text, style or width changes.
//   auto l = std::make_shared<Label>();  l->setFont(Font::systemFont(14));  l->setText("你好");
//   l->sizeToFit();
// Main thread only.
class Label : public View {
public:
    explicit Label(const Rect& frame = {});

    const std::string& text() const { return m_text.string(); }
    virtual void setText(const std::string& text);
    // The text with the label's style spread over it (or the attributed text as set).
    const AttributedString& attributedText() const { return m_text; }
    virtual void setAttributedText(const AttributedString& text);

    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    const std::optional<Color>& highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(std::optional<Color> color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    double preferredMaxLayoutWidth() const { return m_preferredMaxLayoutWidth; }
    void setPreferredMaxLayoutWidth(double width);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The text's size within size.width (and numberOfLines), fractional.
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    Size intrinsicContentSizeForWidth(double width) const override;

    // Where the text goes in bounds for a line limit; subclasses move or inset it.
    virtual Rect textRectForBounds(const Rect& bounds, int numberOfLines) const;
    virtual void drawTextInRect(GraphicsContext& ctx, const Rect& rect);
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

    // The layout the label draws with (made for its current bounds).
    std::shared_ptr<TextLayout> layout() const;

private:
    void restyle();
    void changed();
    void letGo(int slot) const;
    AttributedString displayedText() const;
    std::shared_ptr<TextLayout> layoutFor(Size box) const;
    std::shared_ptr<TextLayout> build(Size box) const;
    bool drawsAsMeasured(int slot, Size box) const;
    bool oneLineFromLeft(const TextLayout& layout) const;

    AttributedString m_text;
    bool m_attributed = false;
    Font m_font = Font::systemFont(17);
    Color m_textColor = Color::black();
    std::optional<Color> m_highlightedTextColor;
    TextAlignment m_alignment = TextAlignment::Natural;
    int m_numberOfLines = 1;
    LineBreakMode m_lineBreakMode = LineBreakMode::TruncateTail;
    double m_preferredMaxLayoutWidth = 0;
    bool m_highlighted = false;
    bool m_enabled = true;
    // Two slots: one for measuring, one for the bounds it draws in.
    mutable std::shared_ptr<TextLayout> m_cache[2];
    mutable Size m_cacheBox[2];
    mutable bool m_cacheOneLineFromLeft[2] = {false, false};
    mutable int m_cacheNext = 0;
    // The layout let go last: the next one is laid out in its Pango layouts unless someone still
    // holds it (a caller of layout()).
    mutable std::shared_ptr<TextLayout> m_spare;
};

} // namespace ui
