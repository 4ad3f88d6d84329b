#include "platform/ui/Keyboard.h"

#include <type_traits>

#include "platform/core/NotificationCenter.h"
#include "platform/core/ProcessState.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace ui {

Keyboard::Keyboard() = default;

Keyboard& Keyboard::shared()
{
    return core::ProcessLocal<Keyboard>::get();
}

Rect Keyboard::frame() const
{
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

bool Keyboard::insertText(const std::string& text)
{
    return withTextInput([&](auto& input) { return input.insertText(text); });
}

bool Keyboard::deleteBackward()
{
    return withTextInput([](auto& input) { return input.deleteBackward(); });
}

bool Keyboard::pressReturn()
{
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
    setVisible(true);
}

void Keyboard::hide()
{
    setVisible(false);
}

void Keyboard::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    const Rect shown = frame();
    const Rect below = shown.offsetBy(0, m_height);
    post(visible ? KeyboardWillShowNotification : KeyboardWillHideNotification, visible ? below : shown, visible ? shown : below);
    post(visible ? KeyboardDidShowNotification : KeyboardDidHideNotification, visible ? below : shown, visible ? shown : below);
}

void Keyboard::inputEnded()
{
    if (!Responder::isHandingOverFirstResponder())
        hide();
}

void Keyboard::reset()
{
    m_visible = false;
    m_height = 216;
}

} // namespace ui
