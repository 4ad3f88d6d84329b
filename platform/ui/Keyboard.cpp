#include "platform/ui/Keyboard.h"

#include <array>
#include <type_traits>

#include "platform/core/Assert.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ProcessState.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextLayout.h"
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
// The keys a panel shows, row by row; the last row is the space bar between delete and return.
constexpr std::array<const char*, 3> kRows = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
const std::string kDelete = "\u232B", kReturn = "\u23CE", kSpace = " ";

// The keyboard as drawn: key caps on a grey panel. It takes every touch in its area, as the
// phone's keyboard does, and a tap on a key types it into the first responder.
class KeyboardPanel : public View {
public:
    KeyboardPanel() { setBackgroundColor(Color::hex(0xD1D5DB)); }

    void drawRect(GraphicsContext& ctx, const Rect&) override
    {
        for (const auto& [key, box] : keys()) {
            ctx.setFillColor(Color::black().withAlpha(0.25));
            ctx.beginPath();
            ctx.addRoundedRect(box.offsetBy(0, 1), 5);
            ctx.fillPath();
            // Characters on white caps, delete and return on grey ones.
            ctx.setFillColor(key.size() == 1 ? Color::white() : Color::hex(0xABB0BA));
            ctx.beginPath();
            ctx.addRoundedRect(box, 5);
            ctx.fillPath();
            const AttributedString cap(key, {{attr::Font, Font::systemFont(key.size() == 1 ? 20 : 17)}, {attr::ForegroundColor, Color::black()}});
            const TextLayout text(cap, {kUnlimited, kUnlimited});
            const Size s = text.size();
            text.draw(ctx, {box.midX() - s.width / 2, box.midY() - s.height / 2});
        }
    }

    void touchesEnded(const TouchSet& touches, const Event&) override
    {
        if (touches.empty())
            return;
        const Point p = touches.front()->locationInView(this);
        for (const auto& [key, box] : keys()) {
            if (!box.contains(p))
                continue;
            if (key == kDelete)
                Keyboard::shared().deleteBackward();
            else if (key == kReturn)
                Keyboard::shared().pressReturn();
            else
                Keyboard::shared().insertText(key);
            return;
        }
    }

private:
    // Each key and its cap, laid out in the panel's bounds: four rows, 6 points apart.
    std::vector<std::pair<std::string, Rect>> keys() const
    {
        std::vector<std::pair<std::string, Rect>> out;
        const Rect b = bounds();
        const double gap = 6, rowHeight = (b.height() - 5 * gap) / 4, keyWidth = (b.width() - 11 * gap) / 10;
        if (rowHeight <= 0 || keyWidth <= 0)
            return out;
        for (size_t r = 0; r < kRows.size(); ++r) {
            const std::string row = kRows[r];
            const double y = gap + double(r) * (rowHeight + gap);
            double x = (b.width() - double(row.size()) * keyWidth - double(row.size() - 1) * gap) / 2;
            for (char c : row) {
                out.emplace_back(std::string(1, c), Rect{x, y, keyWidth, rowHeight});
                x += keyWidth + gap;
            }
        }
        const double y = gap + 3 * (rowHeight + gap), side = 2 * keyWidth + gap;
        out.emplace_back(kDelete, Rect{gap, y, side, rowHeight});
        out.emplace_back(kSpace, Rect{2 * gap + side, y, b.width() - 2 * side - 4 * gap, rowHeight});
        out.emplace_back(kReturn, Rect{b.width() - gap - side, y, side, rowHeight});
        return out;
    }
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
