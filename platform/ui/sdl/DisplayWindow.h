#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/DisplayInput.h"
#include "platform/ui/Geometry.h"

struct SDL_Window;
union SDL_Event;

namespace ui {

class ScreenFrame;
class Window;

// The phone's screen on a desktop: an SDL window of the screen's size in points times a scale,
// showing the drawing of the windows on screen (lowest level first), with the mouse and the
// keyboard as touch panel and keyboard (see DisplayInput). Its events are a source of the main
// run loop; a watcher thread sleeps on the display's connection and wakes the loop when an event
// comes or a frame is due, so the loop sleeps until an event, a task or a timer, timers,
// animations and replies go on while the window sits idle, and an idle screen costs nothing. A
// frame is drawn only after something on screen changed (or moves), at most one a refresh
// interval, and only the damaged part when the changes were views redrawing their own content
// (see DisplayGeneration); only the tiles that changed go to the window. Without a hardware renderer the bitmap
// goes through SDL's software path, never a software GL stack. Closing the window ends the
// application in order (it leaves the foreground, then terminates: delegate, notification,
// defaults saved) and stops the main loop.
//   std::string error;
//   auto display = DisplayWindow::open({}, &error);   // null, with a reason, without a desktop
//   core::RunLoop::main().run();
// Main thread only; one at a time. Destroying it detaches it from the loop and closes the window.
class DisplayWindow {
public:
    struct Options {
        double scale = 0; // pixels per point; 0: the screen's
        std::string title = "lmcourse";
        std::optional<Point> position; // desktop pixels; centred when empty
        // Instead of ending the application (tests that keep the process).
        std::function<void()> onClose;
    };
    // How many frames went to the window, how many pixels the last one drew, compared with what
    // the window showed, and changed.
    struct Stats {
        int frames = 0;
        int64_t lastDrawnPixels = 0;
        int64_t lastComparedPixels = 0;
        int64_t lastChangedPixels = 0;
        bool softwarePath = false; // the bitmap reaches the window without a renderer
    };

    static std::unique_ptr<DisplayWindow> open(const Options& options, std::string* error = nullptr);
    ~DisplayWindow();
    DisplayWindow(const DisplayWindow&) = delete;
    DisplayWindow& operator=(const DisplayWindow&) = delete;

    double scale() const { return m_scale; }
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    // The X11 window id (0 under another video driver), for tools that send it real events.
    unsigned long nativeWindowId() const;
    bool isClosed() const { return m_closed; }
    const Stats& stats() const { return m_stats; }

    // Draws a frame now if anything may have changed since the last one; answers whether any
    // pixel of the window changed.
    bool present();

    // The refresh interval: the longest an idle loop sleeps before looking at the events again.
    static constexpr core::Seconds kFrameInterval = 1.0 / 60;
    static constexpr int kTile = 64;

private:
    DisplayWindow();
    bool poll(bool turnDidWork);
    // Whether frames are still to come without any event: a change waiting for the next refresh,
    // or something in motion.
    bool framesPending() const;
    // Has the watcher wake the loop when the connection has something or at the next frame due.
    void watch();
    // The display server's connection (-1 when there is none to wait on) and whether a GPU draws
    // for this display (a render node, and direct rendering offered by the server).
    int connectionFd() const;
    bool hasHardwareRenderer() const;
    bool handle(const SDL_Event& event);
    void close();
    int64_t upload(bool everything);
    void followTextInput();

    SDL_Window* m_window = nullptr;
    core::RunLoop::SourceId m_source = 0;
    double m_scale = 1;
    int m_width = 0, m_height = 0;
    std::unique_ptr<DisplayInput> m_input;
    std::function<void()> m_onClose;
    std::unique_ptr<ScreenFrame> m_frame;
    std::vector<uint32_t> m_shown; // what the window holds
    std::optional<Rect> m_unsent;  // frame pixels drawn since the window last took them
    bool m_dirty = true;
    uint64_t m_drawnGeneration = 0; // DisplayGeneration at the last frame
    bool m_moving = false;         // the last frame showed a layer animation in motion
    bool m_exposed = true; // the window lost its contents: everything goes again
    bool m_closed = false;
    bool m_textInput = false;
    double m_lastFrame = -1; // steady seconds
    Stats m_stats;
    class Watcher;
    std::unique_ptr<Watcher> m_watcher; // null without a connection to wait on
};

} // namespace ui
