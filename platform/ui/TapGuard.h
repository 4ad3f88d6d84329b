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

// Whether a touch may reach the view under the finger: a tap reaches only what the person saw
// there. Touches less than half a second apart (one's end to the next one's start, anywhere on
// the screen) are one burst, and its first touch reaches whatever is under it. A later touch at
// point P reaches the view V under it when
//   a. nothing showing at P changed since the burst began. A change counts as the person sees it:
//      once per frame (steps inside one frame cancel), within what clips it and what it draws
//      (a hint beyond its box changes nothing), not beneath an opaque view of V's that stayed on
//      top, and not where a view left and another that looks the same came (a reload); or
//   b. V took the burst's previous touch and nothing holding it moved since (a dropped touch or a
//      transition in between ends this); or
//   c. what changed at P did so half a second ago or more, and no touch of this burst fell within
//      a finger's width of P before it: a finger hammering one spot aims at what was there, a
//      finger that moved to a new spot at what it sees.
// A refused touch is held: if it moves a finger's width it is a drag, and begins then; a drag ends
// the burst. Views report what they are about to change and display passes say when a frame was
// seen; that costs nothing while no burst is open.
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
    // delivered: the view the touch went to (null for none, or the window itself).
    void touchEnded(const Window& window, int touchId, Point screenPoint, core::Seconds now,
                    const std::shared_ptr<View>& delivered);
    // The window goes: its touches will never end, and what it covered shows.
    void windowGone(const Window& window);

    // Whether changes are worth reporting: a burst is open.
    bool watching() const;
    // The view is about to move, resize, show, hide or come, change its place among its siblings
    // (restacks), or leave its superview (leaves: what it showed is noted now).
    enum class ChangeKind { Moves, Restacks, Leaves };
    void willChange(const View& view, ChangeKind kind = ChangeKind::Moves);
    // The view's animation of its place or visibility ended: it came into sight (and left what
    // it slid from) now.
    void settled(const View& view, Point slidBy = {});
    // Everything may have moved (a screen transition or a blocking animation ended).
    void screenChanged();
    // A display pass ran: what changed counts from the end of this run-loop turn.
    void frameShown();
    // What changed since the last look counts from now.
    void looked();

    // Whether a touch beginning now at the point would reach the view, as touchBegan would rule,
    // noting nothing: a test's tap made at once where the rule lets it, after a look elsewhere.
    bool wouldReach(Point screenPoint, const std::shared_ptr<View>& view);
    // When the open burst ends: a touch from then on is a fresh burst's first (the past when none is open).
    core::Seconds quietAt() const;
    // When a touch last began, moved or ended (the distant past before the first).
    core::Seconds lastTouchAt() const;

    void reset();

private:
    friend struct core::ProcessAccess;
    TapGuard();
    bool mayReach(Point screenPoint, const std::shared_ptr<View>& view, core::Seconds now) const;
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace ui
