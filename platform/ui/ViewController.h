#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Forward.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace ui {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;
class Transition;

enum class ModalTransitionStyle { CoverVertical, CrossDissolve };

namespace InterfaceOrientationMask {
enum : unsigned {
    Portrait = 1 << 1,
    PortraitUpsideDown = 1 << 2,
    LandscapeRight = 1 << 3,
    LandscapeLeft = 1 << 4,
    Landscape = LandscapeLeft | LandscapeRight,
    All = Portrait | PortraitUpsideDown | Landscape,
    AllButUpsideDown = Portrait | Landscape,
};
}

namespace RectEdge {
enum : unsigned { None = 0, Top = 1 << 0, Left = 1 << 1, Bottom = 1 << 2, Right = 1 << 3, All = 0xF };
}

enum class StatusBarAnimation { None, Fade, Slide };

// Where a controller's view is in its appearance cycle.
enum class AppearState { Disappeared, Appearing, Appeared, Disappearing };

// One screen: a root view loaded on first use, the appearance calls as it comes and goes, the
// items its containers show (navigation item, tab item), its status-bar and orientation
// preferences, child controllers, and full-screen presentation of another controller.
//   class CourseScreen : public ui::ViewController { void viewDidLoad() override { ... } };
//   auto screen = std::make_shared<CourseScreen>();  screen->initWithCourse(id);   // two phases
//   navigation->pushViewController(screen, true);
// Constructors do nothing a subclass could want to change: subclasses finish in an init call
// of their own and override the virtual hooks. Containers (window, navigation and tab
// controllers, presentation) make the appearance calls, each once per change, in order:
// viewWillAppear, viewDidAppear, viewWillDisappear, viewDidDisappear. A presentation covers the
// window; dismissing it without animation finishes (view removed, completion run) before the
// call returns; animated ones run on the run loop's clock. Main thread only. Destroying a
// controller drops its view and children; a presented controller lives as long as its presenter
// holds it (until it is dismissed).
class ViewController : public Responder, public ViewLayoutHooks {
public:
    ViewController();
    ~ViewController() override;

    // The root view, made by loadView and then viewDidLoad on first use.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return m_view != nullptr; }
    const std::shared_ptr<View>& viewIfLoaded() const { return m_view; }
    void setView(std::shared_ptr<View> view);
    void loadViewIfNeeded() { view(); }

    // Life cycle hooks.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    void viewWillLayoutSubviews() override {}
    void viewDidLayoutSubviews() override {}

    // Appearance, as containers drive it: a begin in the direction the controller already goes
    // is ignored, so each hook runs once per change. The calls reach the children that appear
    // with this controller.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    AppearState appearState() const { return m_appearState; }
    // Between viewDidAppear and viewWillDisappear.
    bool isVisible() const { return m_appearState == AppearState::Appeared; }

    // Items. setTitle also titles the navigation and tab items made so far.
    virtual std::string title() const { return m_title; }
    virtual void setTitle(const std::string& title);
    // Made on first use, titled with title() at that moment.
    virtual std::shared_ptr<NavigationItem> navigationItem();
    virtual std::shared_ptr<TabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<TabBarItem> item);

    // Preferences the app applies to the screen while this controller is shown.
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual StatusBarAnimation preferredStatusBarUpdateAnimation() const { return StatusBarAnimation::Fade; }
    // Applies preferredStatusBarStyle and prefersStatusBarHidden to the screen now.
    void setNeedsStatusBarAppearanceUpdate();
    virtual unsigned supportedInterfaceOrientations() const { return InterfaceOrientationMask::AllButUpsideDown; }
    virtual bool shouldAutorotate() const { return true; }
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const { return InterfaceOrientation::Portrait; }

    // Which edges of the view reach under a container's bars (all by default).
    unsigned edgesForExtendedLayout() const { return m_extendedEdges; }
    void setEdgesForExtendedLayout(unsigned edges) { m_extendedEdges = edges; }
    bool automaticallyAdjustsScrollViewInsets() const { return m_adjustsInsets; }
    void setAutomaticallyAdjustsScrollViewInsets(bool on) { m_adjustsInsets = on; }

    // Children.
    std::shared_ptr<ViewController> parentViewController() const { return m_parent.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    // Calls willMoveToParentViewController(this); the caller adds the view and calls didMove.
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    // Calls didMoveToParentViewController(nullptr); the caller called willMove and removed the view.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) {}
    virtual void didMoveToParentViewController(ViewController* parent) {}
    // Told it leaves its parent and not added to one since: its container may still list it while
    // the leave runs what it sets off (the opener's reload), but it is no longer the one shown.
    bool isLeavingParent() const { return m_leavingParent; }

    // Presentation. The controller that presents is the top of this one's parent chain; it may
    // present one controller at a time (a second request is ignored). completion runs once the
    // presented view is shown.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller (or its parent chain) presented, or else the presentation
    // this controller is part of, with everything presented above it. completion runs at the end,
    // also when there was nothing to dismiss.
    virtual void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentingViewController() const;
    std::shared_ptr<ViewController> presentedViewController() const;
    // How this controller's view comes and goes when it is presented: up from the bottom, or a
    // fade in place. A dismissal goes as the topmost presented controller says.
    ModalTransitionStyle modalTransitionStyle() const { return m_modalTransitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_modalTransitionStyle = style; }
    bool isBeingPresented() const { return m_beingPresented; }
    bool isBeingDismissed() const { return m_beingDismissed; }

    // The nearest container of the kind in the parent chain.
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // The view's superview, else the parent, else the presenting controller.
    std::shared_ptr<Responder> nextResponder() const override;

protected:
    // The children whose appearance follows this controller's: by default those whose view is
    // inside this controller's view. Containers answer their shown child.
    virtual std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const;
    // Containers follow their own appearance here, after it reached the children.
    virtual void appearanceTransitionBegan(bool appearing, bool animated) {}
    virtual void appearanceTransitionEnded(bool appeared) {}
    // A plain view that calls layout whenever it lays out (a container's root view).
    static std::shared_ptr<View> makeLayoutView(std::function<void()> layout);
    // Containers tell a child it moves through here, never through the hook itself, so the
    // child knows it is leaving whatever its override of the hook does.
    static void tellMoving(ViewController& child, ViewController* parent);

private:
    template <class T>
    std::shared_ptr<T> ancestor() const;
    // The top of the parent chain: who presents for this controller.
    std::shared_ptr<ViewController> presentationContext();
    void finishPresentation();

    std::shared_ptr<View> m_view;
    bool m_loadingView = false;
    std::string m_title;
    std::shared_ptr<NavigationItem> m_navigationItem;
    std::shared_ptr<TabBarItem> m_tabBarItem;
    unsigned m_extendedEdges = RectEdge::All;
    bool m_adjustsInsets = true;
    AppearState m_appearState = AppearState::Disappeared;
    bool m_transitionAnimated = false;
    std::weak_ptr<ViewController> m_parent;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::weak_ptr<ViewController> m_presenting;
    std::shared_ptr<ViewController> m_presented;
    bool m_beingPresented = false;
    ModalTransitionStyle m_modalTransitionStyle = ModalTransitionStyle::CoverVertical;
    bool m_beingDismissed = false;
    bool m_leavingParent = false;
    std::shared_ptr<Transition> m_presentation;
};

} // namespace ui
