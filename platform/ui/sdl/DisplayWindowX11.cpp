#include "platform/ui/sdl/DisplayWindow.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

// The X11 headers' macros (None, Bool, Status) stay in this file.
#include <SDL.h>
#include <SDL_syswm.h>

namespace ui {

namespace {

bool windowInfo(SDL_Window* window, SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info);
}

// A GPU the user may draw with shows as a render node.
bool hasRenderNode()
{
    std::error_code error;
    for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with("renderD"))
            return true;
    return false;
}

} // namespace

unsigned long DisplayWindow::nativeWindowId() const
{
    SDL_SysWMinfo info;
    if (!windowInfo(m_window, info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

int DisplayWindow::connectionFd() const
{
    SDL_SysWMinfo info;
    if (!windowInfo(m_window, info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return -1;
    return ConnectionNumber(info.info.x11.display);
}

bool DisplayWindow::hasHardwareRenderer() const
{
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if ((software && *software && std::strcmp(software, "0") != 0) || !hasRenderNode())
        return false;
    SDL_SysWMinfo info;
    if (!windowInfo(m_window, info))
        return false;
    if (info.subsystem != SDL_SYSWM_X11)
        return true;
    // A server that offers no direct rendering (a virtual one, a remote one) leaves GL to the CPU.
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(info.info.x11.display, "DRI3", &opcode, &event, &error) ||
           XQueryExtension(info.info.x11.display, "DRI2", &opcode, &event, &error);
}

} // namespace ui
