#include "platform/ui/sdl/DisplayWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <SDL.h>
#include <cairo.h>

#include "platform/core/Assert.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Events handled in one turn at most, so a flood of motion never starves timers and replies.
constexpr int kEventsPerTurn = 256;

void endApplication()
{
    auto& app = Application::shared();
    app.enterBackground();
    app.terminate();
    core::RunLoop::main().stop();
}

} // namespace

std::unique_ptr<DisplayWindow> DisplayWindow::open(const Options& options, std::string* error)
{
    LM_ASSERT_MAIN();
    auto fail = [&](const std::string& why) -> std::unique_ptr<DisplayWindow> {
        if (error)
            *error = why;
        return nullptr;
    };
    // Ctrl-C keeps ending the process as everywhere else; a click that focuses also taps.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(std::string("no display: ") + SDL_GetError());
    // Without a desktop SDL falls back to drawing off screen, where no person would see it.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver != "x11" && driver != "wayland") {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail("no desktop display (set DISPLAY)");
    }

    std::unique_ptr<DisplayWindow> display(new DisplayWindow());
    display->m_scale = options.scale > 0 ? options.scale : Screen::main().scale();
    const Size points = Screen::main().size();
    display->m_width = std::max(1, int(std::lround(points.width * display->m_scale)));
    display->m_height = std::max(1, int(std::lround(points.height * display->m_scale)));
    const int x = options.position ? int(options.position->x) : int(SDL_WINDOWPOS_CENTERED);
    const int y = options.position ? int(options.position->y) : int(SDL_WINDOWPOS_CENTERED);
    display->m_window = SDL_CreateWindow(options.title.c_str(), x, y, display->m_width, display->m_height, SDL_WINDOW_SHOWN);
    if (!display->m_window) {
        const std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail("cannot open a window: " + why);
    }
    // On until a text input is focused, so keys are not taken for an input method's composition.
    SDL_StopTextInput();
    display->m_input = std::make_unique<DisplayInput>(display->m_scale);
    display->m_onClose = options.onClose ? options.onClose : endApplication;
    const size_t pixels = size_t(display->m_width) * size_t(display->m_height);
    display->m_pixels.assign(pixels, 0);
    display->m_shown.assign(pixels, 0);
    display->m_source = core::RunLoop::main().addSource([raw = display.get()](bool turnDidWork) { return raw->poll(turnDidWork); },
                                                        kFrameInterval);
    return display;
}

DisplayWindow::~DisplayWindow()
{
    if (m_source)
        core::RunLoop::main().removeSource(m_source);
    if (m_textInput)
        SDL_StopTextInput();
    if (m_window)
        SDL_DestroyWindow(m_window);
    // All of SDL, with the desktop services it opened (D-Bus, the input method): one window a process.
    SDL_Quit();
}

bool DisplayWindow::poll(bool turnDidWork)
{
    if (m_closed)
        return false;
    bool handled = false;
    SDL_Event event;
    for (int i = 0; i < kEventsPerTurn && !m_closed && SDL_PollEvent(&event); ++i)
        handled = handle(event) || handled;
    if (m_closed)
        return true;
    if (turnDidWork || handled || Animator::shared().isAnimating())
        m_dirty = true;
    followTextInput();
    // At most one frame a refresh interval; an idle loop wakes within one to draw what is left.
    if ((m_dirty || m_exposed) && steadySeconds() - m_lastFrame >= kFrameInterval)
        present();
    return handled;
}

bool DisplayWindow::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        close();
        return true;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != SDL_GetWindowID(m_window))
            return false;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            close();
            return true;
        case SDL_WINDOWEVENT_LEAVE:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            m_input->pointerLeft();
            return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            m_exposed = true;
            return true;
        default:
            return false;
        }
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button != SDL_BUTTON_LEFT)
            return false;
        m_input->pointerPressed({double(event.button.x), double(event.button.y)});
        return true;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT)
            return false;
        m_input->pointerReleased({double(event.button.x), double(event.button.y)});
        return true;
    case SDL_MOUSEMOTION:
        if (!m_input->isPressed())
            return false;
        m_input->pointerMoved({double(event.motion.x), double(event.motion.y)});
        return true;
    case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        const double flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        return m_input->wheel({double(x), double(y)}, event.wheel.preciseX * flip, event.wheel.preciseY * flip);
    }
    case SDL_TEXTINPUT:
        // SDL hands over NUL-terminated UTF-8 of at most 32 bytes; longer commits come in pieces.
        return m_input->text(std::string(event.text.text, strnlen(event.text.text, sizeof event.text.text)));
    case SDL_KEYDOWN:
        switch (event.key.keysym.sym) {
        case SDLK_BACKSPACE:
            return m_input->key(DisplayKey::Backspace);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return m_input->key(DisplayKey::Return);
        case SDLK_TAB:
            return m_input->key(DisplayKey::Tab);
        case SDLK_ESCAPE:
            return m_input->key(DisplayKey::Escape);
        default:
            return false;
        }
    default:
        return false;
    }
}

void DisplayWindow::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_input->pointerLeft();
    SDL_HideWindow(m_window);
    core::RunLoop::main().removeSource(m_source);
    m_source = 0;
    if (m_onClose)
        m_onClose();
}

// Text input (and with it the desktop's input method) is on while a text input has the focus,
// with the candidates placed under it.
void DisplayWindow::followTextInput()
{
    auto view = std::dynamic_pointer_cast<View>(Responder::firstResponder());
    const bool want = view && view->window() && Keyboard::shared().isVisible();
    if (want) {
        const Rect r = view->convertRect(view->bounds(), nullptr);
        SDL_Rect area{int(r.x() * m_scale), int(r.y() * m_scale), int(r.width() * m_scale), int(r.height() * m_scale)};
        SDL_SetTextInputRect(&area);
    }
    if (want == m_textInput)
        return;
    m_textInput = want;
    if (want)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

bool DisplayWindow::present()
{
    LM_ASSERT_MAIN();
    if (m_closed || (!m_dirty && !m_exposed))
        return false;
    const bool everything = m_exposed;
    m_dirty = m_exposed = false;
    m_lastFrame = steadySeconds();
    render();
    const int64_t changed = upload(everything);
    ++m_stats.frames;
    m_stats.lastChangedPixels = changed;
    return changed > 0;
}

// Every shown window, lowest level first, as writePNG draws each one, over black.
void DisplayWindow::render()
{
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(m_pixels.data()),
                                                                   CAIRO_FORMAT_ARGB32, m_width, m_height, m_width * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    for (auto& window : Window::windows()) {
        if (window->isHidden())
            continue;
        window->updateIfNeeded();
        auto image = window->snapshot(m_scale);
        if (!image || !image->surface())
            continue;
        const Rect f = window->frame();
        cairo_save(cr);
        cairo_translate(cr, f.x() * m_scale, f.y() * m_scale);
        // A snapshot too large for its bitmap comes at a lower scale; it still covers the window.
        const double s = m_scale / image->scale();
        cairo_scale(cr, s, s);
        cairo_set_source_surface(cr, image->surface(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

// Copies the tiles that differ from what the window shows (all of them after an expose) into
// the window's surface and shows just those; answers the pixels changed.
int64_t DisplayWindow::upload(bool everything)
{
    SDL_Surface* target = SDL_GetWindowSurface(m_window);
    if (!target)
        return 0;
    const int width = std::min(m_width, target->w), height = std::min(m_height, target->h);
    std::vector<SDL_Rect> rects;
    for (int ty = 0; ty < height; ty += kTile) {
        const int th = std::min(kTile, height - ty);
        SDL_Rect run{0, ty, 0, th};
        auto flush = [&] {
            if (run.w > 0)
                rects.push_back(run);
            run.w = 0;
        };
        for (int tx = 0; tx < width; tx += kTile) {
            const int tw = std::min(kTile, width - tx);
            bool differs = everything;
            for (int y = ty; y < ty + th && !differs; ++y) {
                const size_t at = size_t(y) * size_t(m_width) + size_t(tx);
                differs = std::memcmp(&m_pixels[at], &m_shown[at], size_t(tw) * 4) != 0;
            }
            if (!differs) {
                flush();
                continue;
            }
            if (run.w == 0)
                run.x = tx;
            run.w = tx + tw - run.x;
        }
        flush();
    }
    if (rects.empty())
        return 0;

    const bool locked = SDL_MUSTLOCK(target) && SDL_LockSurface(target) == 0;
    if ((SDL_MUSTLOCK(target) && !locked) || !target->pixels)
        return 0; // the frame shows on a later turn
    int64_t changed = 0;
    for (const auto& r : rects) {
        for (int y = r.y; y < r.y + r.h; ++y) {
            const size_t at = size_t(y) * size_t(m_width) + size_t(r.x);
            std::memcpy(&m_shown[at], &m_pixels[at], size_t(r.w) * 4);
        }
        auto* dst = static_cast<uint8_t*>(target->pixels) + size_t(r.y) * size_t(target->pitch) + size_t(r.x) * target->format->BytesPerPixel;
        SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, &m_pixels[size_t(r.y) * size_t(m_width) + size_t(r.x)], m_width * 4,
                          target->format->format, dst, target->pitch);
        changed += int64_t(r.w) * r.h;
    }
    if (locked)
        SDL_UnlockSurface(target);
    SDL_UpdateWindowSurfaceRects(m_window, rects.data(), int(rects.size()));
    return changed;
}

} // namespace ui
