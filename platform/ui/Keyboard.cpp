#include "platform/ui/Keyboard.h"

#include <array>
#include <optional>
#include <type_traits>

#include "platform/core/Assert.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ProcessState.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

namespace ui {

Keyboard::Keyboard() = default;

Keyboard& Keyboard::shared()
{
    return core::ProcessLocal<Keyboard>::get();
}

Rect Keyboard::frame() const
{
    LM_ASSERT_MAIN();
    const Size screen = Screen::main().size();
    return {0, screen.height - m_height, screen.width, m_height};
}

namespace {
// Calls fn with the first responder when it takes text (a text field or a text view).
template <class Fn>
bool withTextInput(Fn&& fn)
{
    auto responder = Responder::firstResponder();
    if (auto f = std::dynamic_pointer_cast<TextField>(responder))
        return fn(*f);
    if (auto t = std::dynamic_pointer_cast<TextView>(responder))
        return fn(*t);
    return false;
}
} // namespace

namespace {
// What a keyboard of the type can type: a pad types only its own keys, so letters typed on a
// desktop keyboard into a number field go nowhere. Other types take the text as it is.
std::string typeable(const std::string& text, KeyboardType type)
{
    std::string extra;
    switch (type) {
    case KeyboardType::NumberPad:
        break;
    case KeyboardType::PhonePad:
        extra = "+*#";
        break;
    case KeyboardType::DecimalPad:
        extra = ".";
        break;
    default:
        return text;
    }
    std::string out;
    for (char c : text)
        if ((c >= '0' && c <= '9') || extra.find(c) != std::string::npos)
            out += c;
    return out;
}
} // namespace

namespace {
// What get reads from the focused text input, or fallback with none.
template <class T, class Get>
T fromTextInput(T fallback, Get&& get)
{
    withTextInput([&](auto& input) {
        fallback = get(input);
        return true;
    });
    return fallback;
}
} // namespace

KeyboardType Keyboard::keyboardType() const
{
    LM_ASSERT_MAIN();
    return fromTextInput(KeyboardType::Default, [](auto& input) { return input.keyboardType(); });
}

ReturnKeyType Keyboard::returnKeyType() const
{
    LM_ASSERT_MAIN();
    return fromTextInput(ReturnKeyType::Default, [](auto& input) { return input.returnKeyType(); });
}

void Keyboard::inputBegan()
{
    LM_ASSERT_MAIN();
    show();
    // Focus may have moved between inputs with the keyboard up: their keys may differ.
    if (m_panel)
        m_panel->setNeedsLayout();
}

bool Keyboard::insertText(const std::string& text)
{
    LM_ASSERT_MAIN();
    return withTextInput([&](auto& input) {
        const std::string keys = typeable(text, input.keyboardType());
        return !keys.empty() && input.insertText(keys);
    });
}

bool Keyboard::deleteBackward()
{
    LM_ASSERT_MAIN();
    return withTextInput([](auto& input) { return input.deleteBackward(); });
}

bool Keyboard::pressReturn()
{
    LM_ASSERT_MAIN();
    return withTextInput([](auto& input) {
        if constexpr (std::is_same_v<std::decay_t<decltype(input)>, TextField>)
            return input.pressReturn();
        else
            return input.insertText("\n");
    });
}

namespace {
constexpr double kKeyGap = 6;
constexpr std::array<const char*, 3> kLetterRows = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr std::array<const char*, 3> kDigitRows = {"123", "456", "789"};
const std::string kDeleteCap = "\u232B";

// The return key's title as a phone in a Chinese locale shows it.
std::string returnTitle(ReturnKeyType type)
{
    switch (type) {
    case ReturnKeyType::Go: return "前往";
    case ReturnKeyType::Google:
    case ReturnKeyType::Search: return "搜索";
    case ReturnKeyType::Join: return "加入";
    case ReturnKeyType::Next: return "下一项";
    case ReturnKeyType::Route: return "路线";
    case ReturnKeyType::Send: return "发送";
    case ReturnKeyType::Done: return "完成";
    case ReturnKeyType::Default: break;
    }
    return "\u23CE";
}

// A return key that acts (sends, searches, goes) is blue on a phone; return and next are grey.
bool isBlueReturn(ReturnKeyType type)
{
    return type != ReturnKeyType::Default && type != ReturnKeyType::Next;
}

// The key left of 0 on a pad ("" leaves the place empty, as a number pad does); no pad for the
// types with letters.
std::optional<std::string> padExtraKey(KeyboardType type)
{
    switch (type) {
    case KeyboardType::NumberPad: return "";
    case KeyboardType::DecimalPad: return ".";
    case KeyboardType::PhonePad: return "+";
    default: return std::nullopt;
    }
}

// The keyboard as drawn: key caps on a grey panel, laid out for the focused input as a phone
// lays them out: letters, or a pad of digits for the number types, with the return key named by
// the input's return-key type. It takes every touch in its area, as the phone's keyboard does,
// and a tap on a key types it into the first responder. Each caption is a label, so the view
// tree tells which keys are up.
class KeyboardPanel : public View {
public:
    KeyboardPanel() { setBackgroundColor(Color::hex(0xD1D5DB)); }

    void layoutSubviews() override
    {
        const auto& keyboard = Keyboard::shared();
        const KeyboardType type = keyboard.keyboardType();
        const ReturnKeyType returnType = keyboard.returnKeyType();
        const Size size = bounds().size;
        // Captions added below mark the panel for layout again: that pass finds nothing to do.
        if (type == m_type && returnType == m_returnType && size == m_laidOutSize)
            return;
        m_type = type;
        m_returnType = returnType;
        m_laidOutSize = size;
        const auto extraKey = padExtraKey(type);
        m_keys = extraKey ? padKeys(*extraKey) : letterKeys(returnType);

        for (const auto& caption : m_captions)
            caption->removeFromSuperview();
        m_captions.clear();
        for (const auto& key : m_keys) {
            if (key.cap.empty())
                continue;
            auto caption = std::make_shared<Label>(key.box);
            caption->setFont(Font::systemFont(key.kind != Kind::Character ? 17 : extraKey ? 24 : 20));
            caption->setTextColor(key.kind == Kind::Return && isBlueReturn(returnType) ? Color::white() : Color::black());
            caption->setTextAlignment(TextAlignment::Center);
            caption->setText(key.cap);
            addSubview(caption);
            m_captions.push_back(std::move(caption));
        }
        setNeedsDisplay();
    }

    void drawRect(GraphicsContext& ctx, const Rect&) override
    {
        for (const auto& key : m_keys) {
            ctx.setFillColor(Color::black().withAlpha(0.25));
            ctx.beginPath();
            ctx.addRoundedRect(key.box.offsetBy(0, 1), 5);
            ctx.fillPath();
            // Characters on white caps, delete and return on grey ones.
            Color fill = Color::hex(0xABB0BA);
            if (key.kind == Kind::Character || key.kind == Kind::Space)
                fill = Color::white();
            else if (key.kind == Kind::Return && isBlueReturn(m_returnType))
                fill = Color::hex(0x007AFF);
            ctx.setFillColor(fill);
            ctx.beginPath();
            ctx.addRoundedRect(key.box, 5);
            ctx.fillPath();
        }
    }

    void touchesEnded(const TouchSet& touches, const Event&) override
    {
        if (touches.empty())
            return;
        const Point p = touches.front()->locationInView(this);
        for (const auto& key : m_keys) {
            if (!key.box.contains(p))
                continue;
            // A copy: what the key does may lay the keys out again.
            const Key tapped = key;
            auto& keyboard = Keyboard::shared();
            switch (tapped.kind) {
            case Kind::Delete: keyboard.deleteBackward(); break;
            case Kind::Return: keyboard.pressReturn(); break;
            case Kind::Space: keyboard.insertText(" "); break;
            case Kind::Character: keyboard.insertText(tapped.cap); break;
            }
            return;
        }
    }

private:
    enum class Kind { Character, Space, Delete, Return };
    struct Key {
        Kind kind = Kind::Character;
        std::string cap; // what it shows; a character key types it
        Rect box;
    };

    // Four rows 6 points apart: three of letters, then delete, the space bar and return.
    std::vector<Key> letterKeys(ReturnKeyType returnType) const
    {
        std::vector<Key> out;
        const Rect b = bounds();
        const double rowHeight = (b.height() - 5 * kKeyGap) / 4, keyWidth = (b.width() - 11 * kKeyGap) / 10;
        if (rowHeight <= 0 || keyWidth <= 0)
            return out;
        for (size_t r = 0; r < kLetterRows.size(); ++r) {
            const std::string row = kLetterRows[r];
            const double y = kKeyGap + double(r) * (rowHeight + kKeyGap);
            double x = (b.width() - double(row.size()) * keyWidth - double(row.size() - 1) * kKeyGap) / 2;
            for (char c : row) {
                out.push_back({Kind::Character, std::string(1, c), {x, y, keyWidth, rowHeight}});
                x += keyWidth + kKeyGap;
            }
        }
        const double y = kKeyGap + 3 * (rowHeight + kKeyGap), side = 2 * keyWidth + kKeyGap;
        out.push_back({Kind::Delete, kDeleteCap, {kKeyGap, y, side, rowHeight}});
        out.push_back({Kind::Space, "", {2 * kKeyGap + side, y, b.width() - 2 * side - 4 * kKeyGap, rowHeight}});
        out.push_back({Kind::Return, returnTitle(returnType), {b.width() - kKeyGap - side, y, side, rowHeight}});
        return out;
    }

    // Three columns of four rows, as a phone's number pad: 1 to 9, then the extra key, 0 and
    // delete. A pad has no return key.
    std::vector<Key> padKeys(const std::string& extraKey) const
    {
        std::vector<Key> out;
        const Rect b = bounds();
        const double rowHeight = (b.height() - 5 * kKeyGap) / 4, keyWidth = (b.width() - 4 * kKeyGap) / 3;
        if (rowHeight <= 0 || keyWidth <= 0)
            return out;
        const auto box = [&](size_t row, size_t column) {
            return Rect{kKeyGap + double(column) * (keyWidth + kKeyGap), kKeyGap + double(row) * (rowHeight + kKeyGap), keyWidth, rowHeight};
        };
        for (size_t r = 0; r < kDigitRows.size(); ++r)
            for (size_t c = 0; c < 3; ++c)
                out.push_back({Kind::Character, std::string(1, kDigitRows[r][c]), box(r, c)});
        if (!extraKey.empty())
            out.push_back({Kind::Character, extraKey, box(3, 0)});
        out.push_back({Kind::Character, "0", box(3, 1)});
        out.push_back({Kind::Delete, kDeleteCap, box(3, 2)});
        return out;
    }

    // What the keys were laid out for.
    KeyboardType m_type = KeyboardType::Default;
    ReturnKeyType m_returnType = ReturnKeyType::Default;
    Size m_laidOutSize{-1, -1};
    std::vector<Key> m_keys;
    std::vector<std::shared_ptr<Label>> m_captions;
};
} // namespace

void Keyboard::post(const std::string& name, const Rect& begin, const Rect& end)
{
    core::NotificationCenter::defaultCenter().post(name, this,
                                                   {{KeyboardFrameBeginUserInfoKey, std::make_shared<Rect>(begin)},
                                                    {KeyboardFrameEndUserInfoKey, std::make_shared<Rect>(end)},
                                                    {KeyboardAnimationDurationUserInfoKey, 0.25}});
}

void Keyboard::show()
{
    LM_ASSERT_MAIN();
    setVisible(true);
}

void Keyboard::hide()
{
    LM_ASSERT_MAIN();
    setVisible(false);
}

void Keyboard::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    showPanel(visible);
    const Rect shown = frame();
    const Rect below = shown.offsetBy(0, m_height);
    post(visible ? KeyboardWillShowNotification : KeyboardWillHideNotification, visible ? below : shown, visible ? shown : below);
    post(visible ? KeyboardDidShowNotification : KeyboardDidHideNotification, visible ? below : shown, visible ? shown : below);
}

void Keyboard::inputEnded()
{
    LM_ASSERT_MAIN();
    if (!Responder::isHandingOverFirstResponder())
        hide();
}

void Keyboard::showPanel(bool visible)
{
    if (m_panel)
        m_panel->removeFromSuperview();
    auto window = Window::keyWindow();
    if (!visible || m_height <= 0 || !window)
        return;
    if (!m_panel)
        m_panel = std::make_shared<KeyboardPanel>();
    const Rect b = window->bounds();
    m_panel->setFrame({0, b.height() - m_height, b.width(), m_height});
    m_panel->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    m_panel->setNeedsLayout();
    window->addSubview(m_panel);
}

void Keyboard::reset()
{
    LM_ASSERT_MAIN();
    showPanel(false);
    m_panel.reset();
    m_visible = false;
    m_height = 216;
}

} // namespace ui
