/*
 * Holds the process's single screen state: size, scale and status bar. reset restores the defaults
 * of 375 by 667 points at scale 2, portrait, status bar shown.
 */
#include "platform/ui/Screen.h"

#include "platform/core/Assert.h"
#include "platform/core/ProcessState.h"

namespace ui {

Screen::Screen() = default;

Screen& Screen::main()
{
    return core::ProcessLocal<Screen>::get();
}

Rect Screen::statusBarFrame() const
{
    LM_ASSERT_MAIN();
    // The bar spans the screen's full width and is 20 points tall; while it is hidden the frame is
    // empty.
    return m_statusBarHidden ? Rect{} : Rect{0, 0, m_size.width, 20};
}

void Screen::reset()
{
    LM_ASSERT_MAIN();
    m_size = {375, 667};
    m_scale = 2;
    m_statusBarStyle = StatusBarStyle::Default;
    m_statusBarHidden = false;
    m_orientation = InterfaceOrientation::Portrait;
}

} // namespace ui
