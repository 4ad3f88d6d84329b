#include "platform/ui/KeyboardPanel.h"

#include <array>
#include <optional>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
constexpr double kKeyGap = 6;
// The rows of character keys of each text layer, one key per character; the third row sits
// between a layer's left key and delete.
constexpr std::array<const char*, 3> kLetterRows = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr std::array<const char*, 3> kNumberRows = {"1234567890", "-/:;()$&@\"", ".,?!'"};
constexpr std::array<const char*, 3> kSymbolRows = {"[]{}#%^*+=", "_\\|~<>€£¥•", ".,?!'"};
constexpr std::array<const char*, 3> kDigitRows = {"123", "456", "789"};
const std::string kDeleteCap = "\u232B";
const std::string kShiftCap = "\u21E7";

// The characters of a row, each a UTF-8 sequence of its own.
std::vector<std::string> characters(const std::string& row)
{
    std::vector<std::string> out;
    for (unsigned char c : row) {
        if ((c & 0xC0) == 0x80 && !out.empty())
            out.back() += char(c);
        else
            out.emplace_back(1, char(c));
    }
    return out;
}

// Keys beside the space bar where an address is typed, as a phone offers them.
std::vector<std::string> spaceBarExtras(KeyboardType type)
{
    switch (type) {
    case KeyboardType::EmailAddress: return {"@", "."};
    case KeyboardType::URL: return {"/", "."};
    default: return {};
    }
}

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
} // namespace

KeyboardPanel::KeyboardPanel()
{
    setBackgroundColor(Color::hex(0xD1D5DB));
    setTouchPad(true);
}

void KeyboardPanel::inputChanged()
{
    m_fresh = true;
    setNeedsLayout();
}

void KeyboardPanel::relayout()
{
    setNeedsLayout();
    layoutIfNeeded();
}

void KeyboardPanel::layoutSubviews()
{
    const auto& keyboard = Keyboard::shared();
    const KeyboardType type = keyboard.keyboardType();
    if (m_fresh || !m_shown || m_shown->type != type) {
        m_layer = type == KeyboardType::NumbersAndPunctuation ? Layer::Numbers : Layer::Letters;
        m_shifted = false;
        m_fresh = false;
    }
    const Shown shown{type, keyboard.returnKeyType(), bounds().size, m_layer, m_shifted};
    // Captions added below mark the panel for layout again: that pass finds nothing to do.
    if (shown == m_shown)
        return;
    m_shown = shown;
    const auto extraKey = padExtraKey(type);
    m_keys = extraKey ? padKeys(*extraKey) : textKeys(shown);

    for (const auto& caption : m_captions)
        caption->removeFromSuperview();
    m_captions.clear();
    for (const auto& key : m_keys) {
        if (key.cap.empty())
            continue;
        auto caption = std::make_shared<Label>(key.box);
        double size = 17;
        if (key.kind == Kind::Character)
            size = extraKey ? 24 : 20;
        else if (key.kind == Kind::Layer)
            size = 15;
        caption->setFont(Font::systemFont(size));
        caption->setTextColor(key.kind == Kind::Return && isBlueReturn(shown.returnType) ? Color::white() : Color::black());
        caption->setTextAlignment(TextAlignment::Center);
        caption->setText(key.cap);
        addSubview(caption);
        m_captions.push_back(std::move(caption));
    }
    setNeedsDisplay();
}

void KeyboardPanel::drawRect(GraphicsContext& ctx, const Rect&)
{
    for (const auto& key : m_keys) {
        ctx.setFillColor(Color::black().withAlpha(0.25));
        ctx.beginPath();
        ctx.addRoundedRect(key.box.offsetBy(0, 1), 5);
        ctx.fillPath();
        // Characters on white caps, the other keys on grey ones; shift turns white while on.
        Color fill = Color::hex(0xABB0BA);
        if (key.kind == Kind::Character || key.kind == Kind::Space || (key.kind == Kind::Shift && m_shifted))
            fill = Color::white();
        else if (key.kind == Kind::Return && m_shown && isBlueReturn(m_shown->returnType))
            fill = Color::hex(0x007AFF);
        ctx.setFillColor(fill);
        ctx.beginPath();
        ctx.addRoundedRect(key.box, 5);
        ctx.fillPath();
    }
}

void KeyboardPanel::touchesEnded(const TouchSet& touches, const Event&)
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
        case Kind::Character:
            keyboard.insertText(tapped.cap);
            // One capital, then small letters again.
            if (m_shifted) {
                m_shifted = false;
                relayout();
            }
            break;
        case Kind::Shift:
            m_shifted = !m_shifted;
            relayout();
            break;
        case Kind::Layer:
            m_layer = tapped.to;
            m_shifted = false;
            relayout();
            break;
        }
        return;
    }
}

// Four rows 6 points apart, as a phone's: two rows of characters; a third between a wider key
// (shift, or the other symbol layer) and delete; then the layer key, the space bar, the address
// keys of the type and return.
std::vector<KeyboardPanel::Key> KeyboardPanel::textKeys(const Shown& shown) const
{
    std::vector<Key> out;
    const Rect b = bounds();
    const double rowHeight = (b.height() - 5 * kKeyGap) / 4, keyWidth = (b.width() - 11 * kKeyGap) / 10;
    if (rowHeight <= 0 || keyWidth <= 0)
        return out;
    const auto& rows = shown.layer == Layer::Letters ? kLetterRows : shown.layer == Layer::Numbers ? kNumberRows : kSymbolRows;
    const auto rowY = [&](int r) { return kKeyGap + r * (rowHeight + kKeyGap); };
    const auto cap = [&](std::string c) {
        if (shown.shifted && c.size() == 1 && c[0] >= 'a' && c[0] <= 'z')
            c[0] = char(c[0] - 'a' + 'A');
        return c;
    };
    // A row of characters of one width, centred between left and right.
    const auto putRow = [&](const std::vector<std::string>& keys, double y, double left, double right, double width) {
        const double n = double(keys.size());
        double x = left + (right - left - n * width - (n - 1) * kKeyGap) / 2;
        for (const auto& c : keys) {
            out.push_back({Kind::Character, cap(c), {x, y, width, rowHeight}});
            x += width + kKeyGap;
        }
    };
    putRow(characters(rows[0]), rowY(0), 0, b.width(), keyWidth);
    putRow(characters(rows[1]), rowY(1), 0, b.width(), keyWidth);

    const double wide = 1.5 * keyWidth, y2 = rowY(2);
    switch (shown.layer) {
    case Layer::Letters: out.push_back({Kind::Shift, kShiftCap, {kKeyGap, y2, wide, rowHeight}}); break;
    case Layer::Numbers: out.push_back({Kind::Layer, "#+=", {kKeyGap, y2, wide, rowHeight}, Layer::Symbols}); break;
    case Layer::Symbols: out.push_back({Kind::Layer, "123", {kKeyGap, y2, wide, rowHeight}, Layer::Numbers}); break;
    }
    out.push_back({Kind::Delete, kDeleteCap, {b.width() - kKeyGap - wide, y2, wide, rowHeight}});
    const auto middle = characters(rows[2]);
    const double left = 3 * kKeyGap + wide, right = b.width() - 3 * kKeyGap - wide;
    const double n = double(middle.size());
    // Letters keep their width; the five punctuation keys share the row.
    putRow(middle, y2, left, right, shown.layer == Layer::Letters ? keyWidth : (right - left - (n - 1) * kKeyGap) / n);

    const double y3 = rowY(3), side = 2 * keyWidth + kKeyGap;
    if (shown.layer == Layer::Letters)
        out.push_back({Kind::Layer, "123", {kKeyGap, y3, side, rowHeight}, Layer::Numbers});
    else
        out.push_back({Kind::Layer, "ABC", {kKeyGap, y3, side, rowHeight}, Layer::Letters});
    double x = b.width() - kKeyGap - side;
    out.push_back({Kind::Return, returnTitle(shown.returnType), {x, y3, side, rowHeight}});
    const auto extras = spaceBarExtras(shown.type);
    for (auto it = extras.rbegin(); it != extras.rend(); ++it) {
        x -= kKeyGap + keyWidth;
        out.push_back({Kind::Character, *it, {x, y3, keyWidth, rowHeight}});
    }
    out.push_back({Kind::Space, "空格", {2 * kKeyGap + side, y3, x - 3 * kKeyGap - side, rowHeight}});
    return out;
}

// Three columns of four rows, as a phone's number pad: 1 to 9, then the extra key, 0 and
// delete. A pad has no return key.
std::vector<KeyboardPanel::Key> KeyboardPanel::padKeys(const std::string& extraKey) const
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

} // namespace ui
