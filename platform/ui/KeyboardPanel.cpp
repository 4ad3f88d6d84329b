#include "platform/ui/KeyboardPanel.h"

#include <array>
#include <optional>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"

namespace ui {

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
} // namespace

KeyboardPanel::KeyboardPanel() { setBackgroundColor(Color::hex(0xD1D5DB)); }

void KeyboardPanel::layoutSubviews()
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

void KeyboardPanel::drawRect(GraphicsContext& ctx, const Rect&)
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
        case Kind::Character: keyboard.insertText(tapped.cap); break;
        }
        return;
    }
}

// Four rows 6 points apart: three of letters, then delete, the space bar and return.
std::vector<KeyboardPanel::Key> KeyboardPanel::letterKeys(ReturnKeyType returnType) const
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
