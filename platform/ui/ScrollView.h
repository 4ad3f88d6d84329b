#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/Observable.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/View.h"

namespace ui {

class ScrollView;

// What a scroll view tells its owner. Every message has an empty default.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // Any change of the content offset: drags, deceleration, animations and code.
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    // The end of setContentOffset(..., true) or scrollRectToVisible(..., true).
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

// A view whose content is larger than itself: the content offset is bounds.origin, so the
// subviews (the content) move as it scrolls. A finger drags it through its pan recognizer
// (the run loop stays in Tracking mode while the drag lasts); on release it decelerates,
// settles on a page, or springs back from past an edge, stepping at 60 Hz on the run loop's
// clock, so a virtual clock gives the same path every time. With bounces, a drag goes past
// the edges at half the finger's speed (a pull down gives a negative offset).
//   auto sv = std::make_shared<ScrollView>(Rect{0, 0, 375, 667});
//   sv->setContentSize({375, 2000});  sv->setDelegate(controller);
//   sv->setContentOffset({0, 300}, true); // did-scroll each frame, then did-end-scrolling-animation
// Main thread only. Delegate calls may re-enter it (set offsets, insets). Destroying it stops
// its deceleration and animations and leaves Tracking mode.
class ScrollView : public View {
public:
    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<ScrollViewDelegate> delegate() const { return m_delegate.lock(); }

    // The offset at once; stops a deceleration or offset animation under way.
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    // Animated: 0.3 s eased, did-scroll on every frame, then did-end-scrolling-animation.
    void setContentOffset(Point offset, bool animated);
    Size contentSize() const { return m_contentSize.get(); }
    void setContentSize(Size size);
    // Every assignment of the content size, the current one first.
    const core::Observable<Size>& contentSizeObservable() const { return m_contentSize; }
    // The inset the view rests at: the end of a running inset animation, so one edge can be
    // changed without freezing the others half way.
    const EdgeInsets& contentInset() const { return m_restingInset; }
    // The inset in effect now, part way through an inset animation.
    const EdgeInsets& presentedContentInset() const { return m_contentInset; }
    // Inside an animation block the inset animates with it. Any later assignment, animated or
    // not, takes over from a running inset animation.
    void setContentInset(const EdgeInsets& inset);
    // The offsets a resting scroll view may take, from the inset and the content size.
    Point minContentOffset() const;
    Point maxContentOffset() const;
    // The same limit for the inset the view will rest at once an inset animation ends.
    Point maxContentOffsetAtRest() const;
    // Scrolls as little as needed to show a rectangle of the content.
    void scrollRectToVisible(const Rect& rect, bool animated);

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    // Bounce along an axis even when the content fits.
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool on) { m_alwaysBounceVertical = on; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool on) { m_alwaysBounceHorizontal = on; }
    bool showsVerticalScrollIndicator() const { return m_showsVertical; }
    void setShowsVerticalScrollIndicator(bool on) { m_showsVertical = on; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool on) { m_showsHorizontal = on; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool on) { m_scrollsToTop = on; }
    // Content gets its touches at once; a drag that starts on it may still scroll, taking the
    // touch away, when this is on and touchesShouldCancelInContentView agrees.
    bool canCancelContentTouches() const { return m_canCancelContentTouches; }
    void setCanCancelContentTouches(bool on) { m_canCancelContentTouches = on; }
    // The default lets a drag that starts on a control belong to the control.
    virtual bool touchesShouldCancelInContentView(View& view);

    // A finger is dragging the content.
    bool isDragging() const { return m_dragging; }
    // A turn of a mouse wheel: a short drag by delta (content moving the other way) that stays
    // within the resting offsets and ends without a flick; a paging view then settles on a page.
    // False, and nothing told, when the view cannot move that way.
    bool scrollByWheel(Point delta);
    // Moving by itself after a drag (deceleration, paging, springing back).
    bool isDecelerating() const { return m_decelerating; }
    // An animated setContentOffset is under way.
    bool isScrollAnimating() const { return m_animating; }
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return m_pan; }

    // Offsets move through bounds.origin: did-scroll and a layout pass follow any change.
    void setBounds(const Rect& bounds) override;

protected:
    // The pan's actions; subclasses may take a gesture for themselves (a row swipe) and pass
    // the rest here.
    virtual void handlePan(PanGestureRecognizer& pan);
    void didMoveToSuperview() override;
    void didMoveToWindow() override;
    // Stops deceleration and offset animation without telling the delegate.
    void stopScrolling();

private:
    class PanGate;
    void attachPan();
    // Which axes a drag moves.
    bool scrollsVertically() const;
    bool scrollsHorizontally() const;
    // Where a drag puts the offset: past an edge only half as far, or not at all without bounces.
    double rubberBand(double value, double min, double max) const;
    void endDrag(Point velocity);
    void startMotion(Point velocity, std::optional<Point> target);
    void step();
    void finishMotion();

    std::weak_ptr<ScrollViewDelegate> m_delegate;
    core::Observable<Size> m_contentSize;
    Point maxContentOffsetFor(const EdgeInsets& inset) const;

    EdgeInsets m_contentInset;
    EdgeInsets m_restingInset; // where an inset animation ends
    uint64_t m_insetChanges = 0; // an inset animation steps only while it is the latest change
    bool m_scrollEnabled = true;
    bool m_pagingEnabled = false;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_showsVertical = true;
    bool m_showsHorizontal = true;
    bool m_scrollsToTop = true;
    bool m_canCancelContentTouches = true;

    bool m_dragging = false;
    bool m_decelerating = false;
    bool m_animating = false;
    Point m_dragStart;
    std::optional<core::RunLoop::ModeScope> m_trackingMode;
    // Motion after a release: a velocity that decays, or a target (a page) to settle on.
    Point m_velocity;
    std::optional<Point> m_target;
    std::shared_ptr<core::Timer> m_timer;
    // Bumped whenever motion or an animation is stopped, so stale steps and completions drop out.
    uint64_t m_generation = 0;
    std::shared_ptr<PanGestureRecognizer> m_pan;
    std::shared_ptr<PanGate> m_panGate;
};

} // namespace ui
