#include "platform/ui/sdl/DisplayWindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <SDL.h>

#include "platform/core/Assert.h"
#include "platform/core/ThreadName.h"
#include "platform/ui/Application.h"
#include "platform/ui/DisplayGeneration.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenFrame.h"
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

// While text input is on, the input method answers over its own connection, which the loop does
// not wait on: it looks this often.
constexpr core::Seconds kTextInputPace = 0.05;

void endApplication()
{
    auto& app = Application::shared();
    app.enterBackground();
    app.terminate();
    core::RunLoop::main().stop();
}

constexpr double kNever = std::numeric_limits<double>::infinity();

} // namespace

// Sleeps on the display's connection for the main loop, which sleeps on its own queue: when the
// connection has something to read or the frame asked for is due, it posts one wake to the loop,
// then waits until the display has looked again (watch()), so it never spins on unread events.
// Made, armed and destroyed on the main thread; destroying it stops and joins the thread.
class DisplayWindow::Watcher {
public:
    explicit Watcher(int fd)
        : m_fd(fd)
        , m_control(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        m_thread = std::thread([this] { run(); });
    }

    ~Watcher()
    {
        {
            std::lock_guard g(m_mutex);
            m_quit = true;
        }
        m_cv.notify_all();
        signal();
        m_thread.join();
        ::close(m_control);
    }

    // Wake the loop when the connection has something, or at due (steady seconds) at the latest.
    void arm(double due)
    {
        {
            std::lock_guard g(m_mutex);
            if (m_armed && m_due == due)
                return;
            m_armed = true;
            m_due = due;
        }
        m_cv.notify_all();
        signal(); // a sleeping watcher takes the new time
    }

private:
    void signal()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(m_control, &one, sizeof one);
    }

    void run()
    {
        core::setCurrentThreadName("display-watch");
        for (;;) {
            double due = kNever;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [this] { return m_armed || m_quit; });
                if (m_quit)
                    return;
                due = m_due;
            }
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_control, POLLIN, 0}};
            timespec timeout{};
            const double wait = std::clamp(due - steadySeconds(), 0.0, 86400.0);
            timeout.tv_sec = time_t(wait);
            timeout.tv_nsec = long((wait - std::floor(wait)) * 1e9);
            const int ready = ppoll(fds, 2, due == kNever ? nullptr : &timeout, nullptr);
            if (ready > 0 && (fds[1].revents & POLLIN)) {
                uint64_t drained = 0;
                [[maybe_unused]] const ssize_t n = read(m_control, &drained, sizeof drained);
                // Re-armed or told to stop: look at the state again, unless the display has news too.
                if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
            }
            {
                std::lock_guard g(m_mutex);
                m_armed = false;
            }
            core::RunLoop::main().post([] {});
        }
    }

    const int m_fd;
    const int m_control; // an eventfd that interrupts the watcher's sleep
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_armed = false;
    double m_due = kNever;
    bool m_quit = false;
    std::thread m_thread;
};

DisplayWindow::DisplayWindow() = default;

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
    // Until a GPU is known to be there: the window's surface is made when the first frame goes.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
    // A renderer on a software GL stack costs tens of megabytes and threads to show a bitmap
    // that is drawn already; the software path copies it straight to the window.
    display->m_stats.softwarePath = !display->hasHardwareRenderer();
    if (!display->m_stats.softwarePath)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    display->m_input = std::make_unique<DisplayInput>(display->m_scale);
    display->m_onClose = options.onClose ? options.onClose : endApplication;
    const size_t pixels = size_t(display->m_width) * size_t(display->m_height);
    display->m_frame = std::make_unique<ScreenFrame>(display->m_width, display->m_height, display->m_scale);
    display->m_shown.assign(pixels, 0);
    // Without a connection to wait on (another video driver), the loop looks at every refresh.
    const int fd = display->connectionFd();
    if (fd >= 0)
        display->m_watcher = std::make_unique<Watcher>(fd);
    display->m_source = core::RunLoop::main().addSource([raw = display.get()](bool turnDidWork) { return raw->poll(turnDidWork); },
                                                        fd >= 0 ? kNever : kFrameInterval);
    display->watch();
    return display;
}

DisplayWindow::~DisplayWindow()
{
    m_watcher.reset();
    if (m_source)
        core::RunLoop::main().removeSource(m_source);
    if (m_textInput)
        SDL_StopTextInput();
    if (m_window)
        SDL_DestroyWindow(m_window);
    // All of SDL, with the desktop services it opened (D-Bus, the input method): one window a process.
    SDL_Quit();
}

bool DisplayWindow::poll(bool)
{
    if (m_closed)
        return false;
    bool handled = false;
    SDL_Event event;
    for (int i = 0; i < kEventsPerTurn && !m_closed && SDL_PollEvent(&event); ++i)
        handled = handle(event) || handled;
    if (m_closed)
        return true;
    // A turn that ran tasks but changed nothing on screen draws nothing.
    if (handled || framesPending())
        m_dirty = true;
    followTextInput();
    // At most one frame a refresh interval; the loop wakes within one to draw what is left.
    if ((m_dirty || m_exposed) && steadySeconds() - m_lastFrame >= kFrameInterval)
        present();
    // Events read off the connection while drawing wait in the library's queue, where the
    // connection no longer shows them: the loop must not sleep on them.
    SDL_PumpEvents();
    const bool queued = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
    watch();
    return handled || queued;
}

void DisplayWindow::watch()
{
    if (!m_watcher || m_closed)
        return;
    double due = kNever;
    if (m_dirty || m_exposed || framesPending())
        due = m_lastFrame + kFrameInterval;
    else if (m_textInput)
        due = steadySeconds() + kTextInputPace;
    m_watcher->arm(due);
}

bool DisplayWindow::framesPending() const
{
    // A running view animation marks what it moves in sight at each step: out of sight, or between
    // steps, it is no reason to draw.
    return DisplayGeneration::current() != m_drawnGeneration || m_moving;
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
    m_watcher.reset();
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
    if (framesPending())
        m_dirty = true;
    if (m_closed || (!m_dirty && !m_exposed))
        return false;
    const bool everything = m_exposed;
    m_dirty = m_exposed = false;
    m_lastFrame = steadySeconds();
    // Layout first: what it moves is part of this frame's damage.
    const auto windows = Window::windows();
    for (auto& window : windows)
        if (!window->isHidden())
            window->updateIfNeeded();
    const auto damage = DisplayGeneration::takeDamage();
    const bool whole = everything || !damage || m_moving;
    DisplayGeneration::takeMovingLayer();
    const Rect drawn = m_frame->draw(windows, whole ? std::nullopt : damage);
    m_drawnGeneration = DisplayGeneration::current();
    m_moving = DisplayGeneration::takeMovingLayer();
    if (!drawn.isEmpty())
        m_unsent = m_unsent ? m_unsent->unionWith(drawn) : drawn;
    // A layout that moved nothing in sight leaves the frame, and the window, as they were.
    if (!m_unsent && !everything)
        return false;
    m_stats.lastDrawnPixels = int64_t(drawn.width() * drawn.height());
    const int64_t changed = upload(everything);
    ++m_stats.frames;
    m_stats.lastChangedPixels = changed;
    return changed > 0;
}

// Copies the tiles that differ from what the window shows (all of them after an expose) into
// the window's surface and shows just those; answers the pixels changed. Only tiles under what was
// drawn since the window last took a frame can differ: the rest of the frame is not compared.
int64_t DisplayWindow::upload(bool everything)
{
    m_stats.lastComparedPixels = 0;
    const std::vector<uint32_t>& pixels = m_frame->pixels();
    SDL_Surface* target = SDL_GetWindowSurface(m_window);
    if (!target)
        return 0;
    const int width = std::min(m_width, target->w), height = std::min(m_height, target->h);
    int x0 = 0, y0 = 0, x1 = width, y1 = height;
    if (!everything) {
        if (!m_unsent)
            return 0;
        x0 = int(m_unsent->minX()) / kTile * kTile, y0 = int(m_unsent->minY()) / kTile * kTile;
        x1 = std::min(width, int(std::ceil(m_unsent->maxX()))), y1 = std::min(height, int(std::ceil(m_unsent->maxY())));
    }
    std::vector<SDL_Rect> rects;
    for (int ty = y0; ty < y1; ty += kTile) {
        const int th = std::min(kTile, height - ty);
        SDL_Rect run{0, ty, 0, th};
        auto flush = [&] {
            if (run.w > 0)
                rects.push_back(run);
            run.w = 0;
        };
        for (int tx = x0; tx < x1; tx += kTile) {
            const int tw = std::min(kTile, width - tx);
            bool differs = everything;
            for (int y = ty; y < ty + th && !differs; ++y) {
                const size_t at = size_t(y) * size_t(m_width) + size_t(tx);
                differs = std::memcmp(&pixels[at], &m_shown[at], size_t(tw) * 4) != 0;
                m_stats.lastComparedPixels += tw;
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
    if (rects.empty()) {
        m_unsent.reset();
        return 0;
    }

    const bool locked = SDL_MUSTLOCK(target) && SDL_LockSurface(target) == 0;
    if ((SDL_MUSTLOCK(target) && !locked) || !target->pixels)
        return 0; // the frame shows on a later turn
    int64_t changed = 0;
    for (const auto& r : rects) {
        for (int y = r.y; y < r.y + r.h; ++y) {
            const size_t at = size_t(y) * size_t(m_width) + size_t(r.x);
            std::memcpy(&m_shown[at], &pixels[at], size_t(r.w) * 4);
        }
        auto* dst = static_cast<uint8_t*>(target->pixels) + size_t(r.y) * size_t(target->pitch) + size_t(r.x) * target->format->BytesPerPixel;
        SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, &pixels[size_t(r.y) * size_t(m_width) + size_t(r.x)], m_width * 4,
                          target->format->format, dst, target->pitch);
        changed += int64_t(r.w) * r.h;
    }
    if (locked)
        SDL_UnlockSurface(target);
    SDL_UpdateWindowSurfaceRects(m_window, rects.data(), int(rects.size()));
    m_unsent.reset();
    return changed;
}

} // namespace ui
