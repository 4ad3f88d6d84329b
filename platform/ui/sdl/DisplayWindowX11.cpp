#include "platform/ui/sdl/DisplayWindow.h"

// The X11 headers' macros (None, Bool, Status) stay in this file.
#include <SDL.h>
#include <SDL_syswm.h>

namespace ui {

unsigned long DisplayWindow::nativeWindowId() const
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!m_window || !SDL_GetWindowWMInfo(m_window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

} // namespace ui
