#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

class ViewController;

// Posted (the window as sender) when a window becomes the key window.
inline const std::string WindowDidBecomeKeyNotification = "WindowDidBecomeKeyNotification";

// Windows stack by level: normal screens, then the status bar, then alerts.
inline constexpr double WindowLevelNormal = 0;
inline constexpr double WindowLevelStatusBar = 1000;
inline constexpr double WindowLevelAlert = 2000;

// The root of a view tree on the screen. It routes injected touches (hit testing, gesture
// recognizers, then the touched view's responder chain) and runs the layout and display
// pass on the next run-loop turn after any view of its tree asks for one. A root view controller
// fills the window with its view and gets the appearance calls as it comes and goes.
//   auto window = std::make_shared<Window>();   // the screen's bounds
//   window->addSubview(root);  window->makeKeyAndVisible();
//   window->tap({100, 200});
// Main thread only. Destroying it cancels its pending pass and drops its touches.
class Window : public View {
public:
    explicit Window(const Rect& frame = Screen::main().bounds());
    ~Window() override;

    void makeKeyAndVisible();
    bool isKeyWindow() const;
    static std::shared_ptr<Window> keyWindow();
    // Every window alive, lowest level first (in order of creation within a level).
    static std::vector<std::shared_ptr<Window>> windows();

    double windowLevel() const { return m_level; }
    void setWindowLevel(double level) { m_level = level; }

    // Its view fills the window (and follows its size); the old root's view leaves. Each gets its
    // appearance calls, not animated.
    const std::shared_ptr<ViewController>& rootViewController() const { return m_rootViewController; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Who is under the finger at location: the view hit (null for none) and the modal view a
    // touch there must stay within. Nothing while touches are held off (a transition, a blocking
    // animation) or outside the modal view.
    struct Taker {
        std::shared_ptr<View> view;
        std::shared_ptr<View> modal;
    };
    std::optional<Taker> takerAt(Point location);

    // Injected touches, in window coordinates; touchId tells fingers apart. Whether what is under
    // the finger may take one is the tap rule's (TapGuard) to say.
    void sendTouch(TouchPhase phase, Point location, int touchId = 0);
    // A touch down and up at one point; whether a view (or the window) took it.
    bool tap(Point location);
    // A touch down at from, moves in steps (advancing no time), up at to.
    void drag(Point from, Point to, int steps = 5, int touchId = 0);
    size_t activeTouchCount() const { return m_touches.size(); }

    // While the count is above zero no touch begins (screen transitions).
    static void beginIgnoringInteractionEvents();
    static void endIgnoringInteractionEvents();
    static bool isIgnoringInteractionEvents();


    // The pass views ask for: layout of the whole tree, then display of views that asked.
    void scheduleDisplayPass();
    void updateIfNeeded();

private:
    void resolveRecognizers(Touch& touch, const Event& event);
    std::shared_ptr<Touch> beginTouch(int touchId, Point location, const Taker& taker, int tapCount, core::Seconds now);
    Point toScreen(Point location) const;
    Point fromScreen(Point point) const;
    // Hands one phase of a touch to its recognizers, then (unless one took it) to its view.
    void dispatch(const std::shared_ptr<Touch>& touch, TouchPhase phase, core::Seconds now);

    std::map<int, std::shared_ptr<Touch>> m_touches;
    std::shared_ptr<ViewController> m_rootViewController;
    double m_level = WindowLevelNormal;
    bool m_passScheduled = false;
    bool m_shown = false;
};

} // namespace ui
