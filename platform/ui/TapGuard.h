#pragma once

#include <memory>
#include <optional>

#include "platform/core/Clock.h"
#include "platform/ui/Geometry.h"

namespace core {
struct ProcessAccess;
}

namespace ui {

class View;
class Window;

// Whether a touch may reach the view that would take it: a tap reaches what the person aimed at,
// judged by what takes it. Touches less than half a second apart (one's end to the next one's
// start, anywhere on the screen) are one burst, and its first touch reaches whatever takes it. A
// later touch at point P
//   a. on a spot the burst already touched (a finger's width around an earlier touch and inside
//      the place its view had then, or anywhere on a one-control pad such as the keyboard that the
//      burst touched) reaches only the view that took that touch, if it is still the same object
//      at the same place on the screen; anything else there (a look-alike put back, the back arrow
//      of the screen beneath, a panel that came over the keys) takes nothing until the burst ends;
//   b. on a new spot reaches what takes it, unless that belongs to a layer that came during the
//      burst (a screen, a sheet, an alert, a panel, a hint) and has not been at rest for 0.3 s.
//      Changes inside a layer already in sight (a reload, a seek, a tab of a strip) refuse nothing.
// A refused touch is held: if it moves a finger's width it is a drag, and begins then; a drag ends
// the burst. Layers say when they come and when they come to rest.
//   auto count = TapGuard::shared().touchBegan(window, id, screenPoint, true, view, now);
//   ... TapGuard::shared().touchEnded(window, id, screenPoint, now, tookView);
// Main thread only; one for the process, as there is one screen.
class TapGuard {
public:
    static TapGuard& shared();
    ~TapGuard();

    // A touch begins at a point of the screen. canTake: whether the window would give it to
    // anything (false while touches are held off); view: what it would go to (null: no view, a tap
    // all the same). Answers its tap count (taps within 0.35 s and a finger's width of the last
    // one) when it may go there, nothing when it is dropped.
    std::optional<int> touchBegan(const Window& window, int touchId, Point screenPoint, bool canTake,
                                  const std::shared_ptr<View>& view, core::Seconds now);
    // A held touch that has just moved a finger's width is a drag: where it went down, on the screen.
    std::optional<Point> touchMoved(const Window& window, int touchId, Point screenPoint, core::Seconds now);
    void touchEnded(const Window& window, int touchId, Point screenPoint, core::Seconds now);
    // The window goes: its touches will never end.
    void windowGone(const Window& window);

    // A layer comes into sight now: still moving (at rest once settled, or a second from now at
    // the latest) or already in place.
    void layerCame(const View& layer, bool moving);
    // A view came to rest (its slide or fade ended): so did each layer on its way that it holds.
    void settled(const View& view);

    // Whether a touch beginning now at the point would reach the view, as touchBegan would rule,
    // noting nothing: a test's tap made at once where the rule lets it.
    bool wouldReach(Point screenPoint, const std::shared_ptr<View>& view) const;
    // When the open burst ends: a touch from then on is a fresh burst's first (the past when none is open).
    core::Seconds quietAt() const;
    // When a touch last began, moved or ended (the distant past before the first).
    core::Seconds lastTouchAt() const;

    void resetForTesting();

private:
    friend struct core::ProcessAccess;
    TapGuard();
    bool mayReach(Point screenPoint, const std::shared_ptr<View>& view, core::Seconds now) const;
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace ui
