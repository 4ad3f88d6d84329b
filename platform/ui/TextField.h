#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextCaret.h"

namespace ui {

// Posted with the field as sender after typed text changes it.
inline const std::string TextFieldTextDidChangeNotification = "TextFieldTextDidChangeNotification";

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // range in UTF-8 bytes of the current text; replacement empty for a deletion.
    virtual bool textFieldShouldChangeCharacters(TextField&, Range, const std::string&) { return true; }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// A one-line editable text. A tap makes it first responder (the keyboard comes up);
// typed text arrives through insertText/deleteBackward/pressReturn (the UI driver's keys),
// each asking the delegate first and sending EditingChanged. Programmatic setText sends
// nothing. Keys go to the end of the text, where a caret in the tint colour blinks while
// editing; a line wider than the field scrolls sideways to keep the caret in view. The text, editing, placeholder and clear-button rectangles are virtual so a
// subclass can move them. Main thread only.
class TextField : public Control {
public:
    explicit TextField(const Rect& frame = {});

    const std::string& text() const { return m_text; }
    void setText(const std::string& text);
    const std::string& placeholder() const { return m_placeholder.string(); }
    // Virtual so a field with a house style keeps it for callers holding a plain text field.
    virtual void setPlaceholder(const std::string& placeholder);
    const AttributedString& attributedPlaceholder() const { return m_placeholder; }
    void setAttributedPlaceholder(const AttributedString& placeholder);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color) { m_textColor = color, setNeedsDisplay(); }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment a) { m_alignment = a, setNeedsDisplay(); }
    TextBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(TextBorderStyle s) { m_borderStyle = s, setNeedsDisplay(); }
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool on) { m_secure = on, setNeedsDisplay(); }
    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType t) { m_keyboardType = t; }
    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType t) { m_returnKeyType = t; }
    TextFieldViewMode clearButtonMode() const { return m_clearButtonMode; }
    void setClearButtonMode(TextFieldViewMode m) { m_clearButtonMode = m, setNeedsDisplay(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { m_delegate = std::move(d); }
    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    bool isEditing() const { return m_editing; }
    bool isClearButtonVisible() const;

    virtual Rect borderRectForBounds(const Rect& bounds) const { return bounds; }
    virtual Rect textRectForBounds(const Rect& bounds) const;
    virtual Rect editingRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }
    virtual Rect placeholderRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }
    virtual Rect clearButtonRectForBounds(const Rect& bounds) const;

    // Keys. Each answers whether the text changed (or, for return, whether it was accepted).
    bool insertText(const std::string& text);
    bool deleteBackward();
    bool pressReturn();
    // The clear button's tap.
    bool clear();

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;
    Size sizeThatFits(Size size) const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    bool change(Range range, const std::string& replacement);
    void textDidChange();
    // The placeholder in the field's font and the default grey.
    void setPlainPlaceholder(const std::string& placeholder);
    AttributedString styledText() const;
    double lineTop(const Rect& rect, double height) const;
    // The part of a text box left of the clear button while the button shows.
    Rect clearOfButton(const Rect& box, const Rect& bounds) const;
    void drawLine(GraphicsContext& ctx, const AttributedString& text, const Rect& rect);
    void drawEditedLine(GraphicsContext& ctx, const AttributedString& text, const Rect& rect);

    std::string m_text;
    AttributedString m_placeholder;
    bool m_customPlaceholder = false;
    Font m_font = Font::systemFont(17);
    Color m_textColor = Color::black();
    TextAlignment m_alignment = TextAlignment::Natural;
    TextBorderStyle m_borderStyle = TextBorderStyle::None;
    bool m_secure = false;
    KeyboardType m_keyboardType = KeyboardType::Default;
    ReturnKeyType m_returnKeyType = ReturnKeyType::Default;
    TextFieldViewMode m_clearButtonMode = TextFieldViewMode::Never;
    std::weak_ptr<TextFieldDelegate> m_delegate;
    bool m_editing = false;
    TextCaret m_caret;
};

// The byte length of the last UTF-8 character of a text (0 for an empty one).
size_t lastCharacterLength(const std::string& text);

} // namespace ui
