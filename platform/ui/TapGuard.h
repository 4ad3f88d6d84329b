#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/Clock.h"
#include "platform/ui/Geometry.h"

namespace ui {

class View;
class Window;

// Who may take a touch: a tap reaches only what the person could have seen. Touches less than
// half a second apart (one's end to the next one's start, anywhere on the screen) are one burst.
// Its first touch reaches whatever is there. A later one reaches a view only if that view and
// everything holding it were in place when the burst began (or for half a second since) and
// nothing left that point of the screen since, or if it is the view the previous tap went to,
// not moved since. Every touch extends the burst, the ones dropped
// included (by this rule, a transition, a blocking animation or a modal grab); a drag ends it.
// A refused touch is held: if it moves a finger's width it is a drag, and begins then.
//   auto taker = TapGuard::touchBegan(window, id, location, now);   // nullopt: nowhere
//   ... TapGuard::touchEnded(window, id, location, now, tookView);
// Views report what can reveal or cover them (placed, uncovered); they cost nothing while no
// burst is open. Main thread only; the state is process-wide, as the screen is.
class TapGuard {
public:
    // Where a touch goes: the view hit (null for none), the modal view it must stay within, and
    // its tap count (taps within 0.35 s and a finger's width of the last one).
    struct Taker {
        std::shared_ptr<View> view;
        std::shared_ptr<View> modal;
        int tapCount = 1;
    };
    // Location in window's coordinates, its pending layout done.
    static std::optional<Taker> touchBegan(Window& window, int touchId, Point location, core::Seconds now);
    // A refused touch that has just become a drag: where it began and what takes it.
    struct HeldDrag {
        Point start;
        Taker taker;
    };
    static std::optional<HeldDrag> touchMoved(Window& window, int touchId, Point location, core::Seconds now);
    // delivered: the touch went to a view other than the window itself.
    static void touchEnded(const Window& window, int touchId, Point location, core::Seconds now,
                           const std::shared_ptr<View>& delivered);
    // The window goes: its touches will never end.
    static void windowGone(const Window& window);

    // Changes that can reveal or cover what lies under a point. Cheap while no burst is open.
    static bool watching();
    // The view shows at a new place, or anew (added, shown, moved, resized, scrolled).
    static void placed(View& view);
    // What lay under the view's rectangle on the screen may show now (it is leaving or moving);
    // a view that slid by an offset also leaves the rectangle it came from.
    static void uncovered(const View& view, Point slidBy = {});
    // Everything may have moved (a screen transition or a blocking animation ended).
    static void uncoveredScreen();

    // The next touch begins a fresh burst: a test's deliberate tap, a person who looked.
    static void forgetForTesting();
};

} // namespace ui
