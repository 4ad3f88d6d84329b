#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

namespace ui {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    // Around every change of the shown screen while the stack is on screen (and when it appears).
    virtual void navigationController_willShowViewController(NavigationController&, ViewController&, bool animated) {}
    virtual void navigationController_didShowViewController(NavigationController&, ViewController&, bool animated) {}
};

// A stack of screens under a navigation bar: the top screen's view fills the area below the
// bar (or the whole view when it reaches under the bar), pushes slide in from the right and pops
// slide back, on the run loop's clock with touches held off. On a change the old top gets
// viewWillDisappear, the new top viewWillAppear, the delegate willShow; at the end
// viewDidDisappear, viewDidAppear, then didShow. A pan from the left edge drags the top screen
// away and pops it when released past a third of the width (or flicked); let go earlier, the top
// screen and the bar go back exactly as they were, whatever the screen below did to the bar.
//   auto nav = std::make_shared<NavigationController>();  nav->initWithRootViewController(root);
//   nav->pushViewController(detail, true);
// Two-phase like every controller; subclasses take over the edge pan's delegate by overriding
// the GestureRecognizerDelegate calls (the controller is the default delegate) or by setting
// another. A change asked for while a transition runs first finishes that one. Main thread only.
class NavigationController : public ViewController, public NavigationBarDelegate, public GestureRecognizerDelegate {
public:
    // How far from the left edge the pan may start.
    static constexpr double kEdgeWidth = 20;

    NavigationController() = default;
    void initWithRootViewController(std::shared_ptr<ViewController> root);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_stack; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    std::shared_ptr<ViewController> topViewController() const;
    // What the user sees: a controller presented over the stack, else the top.
    std::shared_ptr<ViewController> visibleViewController() const;

    // A controller already in the stack is ignored.
    virtual void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Null when only the root is left.
    virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // The controllers popped, top last; empty when the controller is not in the stack.
    virtual std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                              bool animated);
    virtual std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);

    const std::shared_ptr<NavigationBar>& navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    const std::shared_ptr<PanGestureRecognizer>& interactivePopGestureRecognizer();

    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<NavigationControllerDelegate> delegate() const { return m_delegate.lock(); }

    // Whether a push or pop (animated or dragged) is under way.
    bool isTransitioning() const;

    void loadView() override;
    // The back button pops the stack.
    bool navigationBar_shouldPopItem(NavigationBar&, NavigationItem&) override;
    // The edge pan: touches near the left edge while there is something to pop.
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) override;
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override;

protected:
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;
    void appearanceTransitionBegan(bool appearing, bool animated) override;
    void appearanceTransitionEnded(bool appeared) override;

private:
    void changeStack(std::vector<std::shared_ptr<ViewController>> stack, bool animated);
    void layoutContent();
    Rect contentFrame() const;
    // Where a screen's view goes on top of the stack with the bar as it is now.
    Rect contentFrameFor(const std::shared_ptr<ViewController>& screen) const;
    Rect barFrame(bool hidden) const;
    void updateBar();
    void handlePan(PanGestureRecognizer& pan);
    void endDrag(bool complete);
    // During a drag back the bar goes with the screen that has it: with the leaving one when only
    // it has the bar, coming in under it with the arriving one when only that one has it.
    void arrangeDragBar();
    // The bar's place at progress (0 where the drag began, 1 the leaving screen gone); the
    // arriving screen's wish for the bar is the one recorded unless given.
    void placeDragBar(double progress, std::optional<bool> arrivingBarHidden = std::nullopt);
    // The bar back to its place, items and order over the screens once a drag has ended.
    void restoreBar();
    // The end of a change of top: the old top's view leaves, appearance ends, children settle.
    void settle(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                const std::vector<std::shared_ptr<ViewController>>& removed,
                const std::vector<std::shared_ptr<ViewController>>& added, bool animated);
    void tellWillShow(const std::shared_ptr<ViewController>& shown, bool animated);
    void tellDidShow(const std::shared_ptr<ViewController>& shown, bool animated);

    std::vector<std::shared_ptr<ViewController>> m_stack;
    std::shared_ptr<NavigationBar> m_bar;
    bool m_barHidden = false;
    std::shared_ptr<PanGestureRecognizer> m_popGesture;
    std::weak_ptr<NavigationControllerDelegate> m_delegate;
    std::shared_ptr<Transition> m_transition;
    std::shared_ptr<Transition> m_barTransition;
    // While a drag back is under way: the screens leaving and coming, and where the leaving
    // screen and the bar were, so a drag let go early puts both back as they were.
    std::shared_ptr<ViewController> m_dragFrom, m_dragTo;
    Rect m_dragFromFrame;
    bool m_dragBarHidden = false;
    // From a drag's start until it has ended either way: the drag places the bar, not layout.
    bool m_barFollowsDrag = false;
    // The bar was put under the dragged screen, and goes back over the top screen after.
    bool m_barUnderDragged = false;
};

} // namespace ui
