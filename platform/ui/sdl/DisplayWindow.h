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

// The phone's screen on a desktop: an SDL window of the screen's size in points times a scale,
// showing the drawing of the windows on screen (lowest level first), with the mouse and the
// keyboard as touch panel and keyboard (see DisplayInput). Its events are a source of the main
// run loop, so timers, animations and replies go on while it sits idle. After every turn that
// did anything a frame is drawn, at most one a refresh interval; only the tiles that changed go
// to the window. Closing the window ends the application in order (it leaves the foreground,
// then terminates: delegate, notification, defaults saved) and stops the main loop.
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
    // How many frames went to the window and how many pixels the last one changed.
    struct Stats {
        int frames = 0;
        int64_t lastChangedPixels = 0;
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
    DisplayWindow() = default;
    bool poll(bool turnDidWork);
    bool handle(const SDL_Event& event);
    void close();
    void render();
    int64_t upload(bool everything);
    void followTextInput();

    SDL_Window* m_window = nullptr;
    core::RunLoop::SourceId m_source = 0;
    double m_scale = 1;
    int m_width = 0, m_height = 0;
    std::unique_ptr<DisplayInput> m_input;
    std::function<void()> m_onClose;
    std::vector<uint32_t> m_pixels, m_shown; // the frame drawn, and what the window holds
    bool m_dirty = true;
    bool m_exposed = true; // the window lost its contents: everything goes again
    bool m_closed = false;
    bool m_textInput = false;
    double m_lastFrame = -1; // steady seconds
    Stats m_stats;
};

} // namespace ui
