#include "platform/ui/Keyboard.h"

#include <type_traits>

#include "platform/core/Assert.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ProcessState.h"
#include "platform/ui/KeyboardPanel.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TapGuard.h"
#include "platform/ui/TextView.h"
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
        m_panel->inputChanged();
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
    auto window = Window::keyWindow();
    const bool wasUp = m_panel && window && m_panel->superview() == window;
    if (m_panel)
        m_panel->removeFromSuperview();
    if (!visible || m_height <= 0 || !window)
        return;
    if (!m_panel)
        m_panel = std::make_shared<KeyboardPanel>();
    const Rect b = window->bounds();
    m_panel->setFrame({0, b.height() - m_height, b.width(), m_height});
    m_panel->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    m_panel->inputChanged();
    window->addSubview(m_panel);
    // Keys that came up under a finger are new to it; the same keys for another field are not.
    if (!wasUp)
        TapGuard::shared().layerCame(*m_panel, false);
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
