#include "platform/ui/Keyboard.h"

#include "platform/core/ProcessState.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"

namespace ui {

Keyboard::Keyboard()
{
    core::ProcessState::onReset([this] { reset(); });
}

Keyboard& Keyboard::shared()
{
    static Keyboard* keyboard = new Keyboard;
    return *keyboard;
}

Rect Keyboard::frame() const
{
    const Size screen = Screen::main().size();
    return {0, screen.height - m_height, screen.width, m_height};
}

int Keyboard::addObserver(Observer observer)
{
    const int token = m_nextToken++;
    m_observers.emplace_back(token, std::move(observer));
    return token;
}

void Keyboard::removeObserver(int token)
{
    std::erase_if(m_observers, [token](auto& o) { return o.first == token; });
}

void Keyboard::post(const std::string& name, const Rect& begin, const Rect& end)
{
    // FIXME: also post through core::NotificationCenter once it is on main, with the frames
    // and duration under the user-info keys above.
    const KeyboardNotice notice{name, begin, end, 0.25};
    for (auto& [token, observer] : std::vector<std::pair<int, Observer>>(m_observers))
        if (observer)
            observer(notice);
}

void Keyboard::show()
{
    if (m_visible)
        return;
    m_visible = true;
    const Rect shown = frame();
    const Rect below = shown.offsetBy(0, m_height);
    post(KeyboardWillShowNotification, below, shown);
    post(KeyboardDidShowNotification, below, shown);
}

void Keyboard::hide()
{
    if (!m_visible)
        return;
    m_visible = false;
    const Rect shown = frame();
    const Rect below = shown.offsetBy(0, m_height);
    post(KeyboardWillHideNotification, shown, below);
    post(KeyboardDidHideNotification, shown, below);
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
    m_observers.clear();
}

} // namespace ui
