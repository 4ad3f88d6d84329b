#pragma once

#include <memory>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextCaret.h"

namespace ui {

// Posted with the text view as sender after typed text changes it.
inline const std::string TextViewTextDidChangeNotification = "TextViewTextDidChangeNotification";

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    virtual bool textViewShouldChangeText(TextView&, Range, const std::string&) { return true; }
    virtual void textViewDidChange(TextView&) {}
};

// A multi-line text, editable unless turned off, wrapped to its width inside its container
// inset. Keys arrive as in TextField, at the end of the text, where a caret in the tint colour
// blinks while editing; a newline is inserted as text. Text taller than the view scrolls: by
// drag, and to the caret after each key. Main thread only.
class TextView : public ScrollView {
public:
    explicit TextView(const Rect& frame = {});

    const std::string& text() const { return m_text.string(); }
    void setText(const std::string& text);
    const AttributedString& attributedText() const { return m_text; }
    void setAttributedText(const AttributedString& text);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    const EdgeInsets& textContainerInset() const { return m_inset; }
    void setTextContainerInset(const EdgeInsets& inset);
    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType t) { m_keyboardType = t; }
    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType t) { m_returnKeyType = t; }
    void setDelegate(std::weak_ptr<TextViewDelegate> d) { m_delegate = std::move(d); }
    std::shared_ptr<TextViewDelegate> delegate() const { return m_delegate.lock(); }
    bool isEditing() const { return m_editing; }

    bool insertText(const std::string& text);
    bool deleteBackward();

    // Where the text lies in bounds: the container inset plus a 5-point line padding.
    Rect textRectForBounds(const Rect& bounds) const;
    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;
    void layoutSubviews() override;

    bool canBecomeFirstResponder() const override { return m_editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override {}
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    // A tap of another view's recognizer does not take a touch that lands on an editable text
    // view: the text view's own tap (focus) wins, as a control's does.
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    void restyle();
    bool change(Range range, const std::string& replacement);
    // The content grows with the text; the caret's line is scrolled into view while editing.
    void textChanged();
    // Where the caret stands, in content coordinates.
    Rect caretRect() const;

    AttributedString m_text;
    Font m_font = Font::systemFont(12);
    Color m_textColor = Color::black();
    TextAlignment m_alignment = TextAlignment::Natural;
    bool m_editable = true;
    EdgeInsets m_inset{8, 0, 8, 0};
    KeyboardType m_keyboardType = KeyboardType::Default;
    ReturnKeyType m_returnKeyType = ReturnKeyType::Default;
    std::weak_ptr<TextViewDelegate> m_delegate;
    bool m_editing = false;
    double m_measuredWidth = -1;
    TextCaret m_caret;
};

} // namespace ui
