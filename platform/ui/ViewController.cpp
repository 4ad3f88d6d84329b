/*
 * Gives a screen a controller: its root view made on first request, appearance callbacks, the
 * items its containers show, child controllers and modal presentation. view() loads the view once
 * and runs viewDidLoad after it. begin/endAppearanceTransition move a four-state appearance flag
 * and pass each step on to children whose views lie inside this one. Presentations hang off the
 * topmost ancestor. Presenting slides or fades the new view in over the presenter's, then takes
 * the covered view out of the window. Dismissing puts that view back under the stack, removes
 * every controller presented above and runs both appearance sides through a Transition.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/core/Heap.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TapGuard.h"
#include "platform/ui/Transition.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
class LayoutView : public View {
public:
    explicit LayoutView(std::function<void()> layout) : View(Screen::main().bounds()), m_layout(std::move(layout)) {}
    void layoutSubviews() override
    {
        // Constraints are solved first, so the closure sees the frames they produced.
        View::layoutSubviews();
        if (m_layout)
            m_layout();
    }

private:
    std::function<void()> m_layout;
};

constexpr unsigned kFlexibleSize = Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight;
} // namespace

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    // Cleared so parentViewController on a surviving child answers null rather than this dying
    // controller.
    for (auto& child : m_children)
        child->m_parent.reset();
    // What the screen held is free again, but mostly inside the arenas of the threads that decoded
    // and drew for it, where the allocator keeps it: a long session would keep the high mark of
    // every screen it passed through.
    core::releaseFreeHeapSoon();
}

// The one caller of loadView and viewDidLoad: its check covers every override.
std::shared_ptr<View> ViewController::view()
{
    LM_ASSERT_MAIN();
    // m_loadingView stops a call to view() from inside loadView from loading again; that call
    // answers whatever has been set so far. keep holds this controller for the whole load in case
    // a hook drops its last owner. The flag is cleared before viewDidLoad so that hook may call
    // view().
    if (!m_view && !m_loadingView) {
        auto keep = weak_from_this().lock();
        m_loadingView = true;
        loadView();
        // A loadView override that set nothing gets a full-screen view, without the flexible size
        // mask the default loadView gives.
        if (!m_view)
            setView(std::make_shared<View>(Screen::main().bounds()));
        m_loadingView = false;
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    LM_ASSERT_MAIN();
    // The old view stops naming this controller as its next responder.
    if (m_view)
        m_view->setViewController(nullptr);
    m_view = std::move(view);
    if (m_view)
        m_view->setViewController(weak_from_this().lock());
}

void ViewController::loadView()
{
    auto v = std::make_shared<View>(Screen::main().bounds());
    v->setAutoresizingMask(kFlexibleSize);
    setView(v);
}

std::shared_ptr<View> ViewController::makeLayoutView(std::function<void()> layout)
{
    auto v = std::make_shared<LayoutView>(std::move(layout));
    v->setAutoresizingMask(kFlexibleSize);
    return v;
}

// Appearance

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    LM_ASSERT_MAIN();
    auto keep = weak_from_this().lock();
    if (appearing) {
        // Repeated begins in the same direction are ignored, so nested containers may each forward
        // one without doubling the will-hooks.
        if (m_appearState == AppearState::Appearing || m_appearState == AppearState::Appeared)
            return;
        m_appearState = AppearState::Appearing;
        m_transitionAnimated = animated;
        // A screen coming (pushed, presented, switched to, uncovered) is new to the eye until it rests.
        if (m_view)
            TapGuard::shared().layerCame(*m_view, true);
        viewWillAppear(animated);
    } else {
        if (m_appearState == AppearState::Disappearing || m_appearState == AppearState::Disappeared)
            return;
        m_appearState = AppearState::Disappearing;
        m_transitionAnimated = animated;
        viewWillDisappear(animated);
    }
    // Children are told after this controller's own hook and before appearanceTransitionBegan.
    for (auto& child : childrenForAppearance())
        child->beginAppearanceTransition(appearing, animated);
    appearanceTransitionBegan(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    LM_ASSERT_MAIN();
    auto keep = weak_from_this().lock();
    // Only a begun transition ends; otherwise nothing is called, children included. The did-hook
    // gets the animated flag stored at the begin.
    if (m_appearState == AppearState::Appearing) {
        m_appearState = AppearState::Appeared;
        if (m_view)
            TapGuard::shared().settled(*m_view);
        viewDidAppear(m_transitionAnimated);
    } else if (m_appearState == AppearState::Disappearing) {
        m_appearState = AppearState::Disappeared;
        viewDidDisappear(m_transitionAnimated);
    } else {
        return;
    }
    for (auto& child : childrenForAppearance())
        child->endAppearanceTransition();
    appearanceTransitionEnded(m_appearState == AppearState::Appeared);
}

std::vector<std::shared_ptr<ViewController>> ViewController::childrenForAppearance() const
{
    std::vector<std::shared_ptr<ViewController>> out;
    // A child whose view is unloaded or not inside this controller's view is left out, so it gets
    // no appearance calls from here.
    for (auto& child : m_children)
        if (m_view && child->isViewLoaded() && child->m_view->isDescendantOf(m_view.get()))
            out.push_back(child);
    return out;
}

// Items

void ViewController::setTitle(const std::string& title)
{
    LM_ASSERT_MAIN();
    m_title = title;
    // Items already made take the new title; items made later read title() when they are created.
    if (m_navigationItem)
        m_navigationItem->setTitle(title);
    if (m_tabBarItem)
        m_tabBarItem->setTitle(title);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem()
{
    LM_ASSERT_MAIN();
    if (!m_navigationItem)
        m_navigationItem = std::make_shared<NavigationItem>(title());
    return m_navigationItem;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem()
{
    LM_ASSERT_MAIN();
    if (!m_tabBarItem)
        m_tabBarItem = std::make_shared<TabBarItem>(title(), nullptr);
    return m_tabBarItem;
}

void ViewController::setTabBarItem(std::shared_ptr<TabBarItem> item)
{
    LM_ASSERT_MAIN();
    m_tabBarItem = std::move(item);
    // A tab bar controller parent is told so its bar can follow the new item.
    if (auto tabs = std::dynamic_pointer_cast<TabBarController>(parentViewController()))
        tabs->tabBarItemsDidChange();
}

void ViewController::setNeedsStatusBarAppearanceUpdate()
{
    LM_ASSERT_MAIN();
    // Applies this controller's preferences to the main screen at once, whichever controller is in
    // front.
    Screen::main().setStatusBarStyle(preferredStatusBarStyle());
    Screen::main().setStatusBarHidden(prefersStatusBarHidden());
}

// Children

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    LM_ASSERT_MAIN();
    // Null, this controller itself and a current child are ignored; a child of another parent is
    // taken from it first. willMoveToParentViewController runs before the link is made, and this
    // method makes no didMove call.
    if (!child || child.get() == this || child->m_parent.lock().get() == this)
        return;
    if (child->parentViewController())
        child->removeFromParentViewController();
    tellMoving(*child, this);
    m_children.push_back(child);
    child->m_parent = selfAs<ViewController>();
}

void ViewController::tellMoving(ViewController& child, ViewController* parent)
{
    // m_leavingParent is true only while moving to no parent.
    child.m_leavingParent = !parent;
    child.willMoveToParentViewController(parent);
}

void ViewController::removeFromParentViewController()
{
    LM_ASSERT_MAIN();
    auto parent = m_parent.lock();
    if (!parent)
        return;
    // Erasing from the parent's list may drop the last owner of this controller, so keep holds it
    // through didMoveToParentViewController(nullptr).
    auto keep = weak_from_this().lock();
    std::erase_if(parent->m_children, [this](auto& c) { return c.get() == this; });
    m_parent.reset();
    didMoveToParentViewController(nullptr);
}

template <class T>
std::shared_ptr<T> ViewController::ancestor() const
{
    // Starts at the parent: the controller itself is never its own ancestor.
    for (auto c = parentViewController(); c; c = c->parentViewController())
        if (auto found = std::dynamic_pointer_cast<T>(c))
            return found;
    return nullptr;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const
{
    LM_ASSERT_MAIN();
    return ancestor<NavigationController>();
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const
{
    LM_ASSERT_MAIN();
    return ancestor<TabBarController>();
}

std::shared_ptr<Responder> ViewController::nextResponder() const
{
    LM_ASSERT_MAIN();
    if (m_view)
        if (auto sv = m_view->superview())
            return sv;
    if (auto p = parentViewController())
        return p;
    return presentingViewController();
}

// Presentation

std::shared_ptr<ViewController> ViewController::presentationContext()
{
    // Climbs to the root controller; presentations are stored there, so a child presents through
    // its outermost container.
    auto c = selfAs<ViewController>();
    while (auto p = c->parentViewController())
        c = p;
    return c;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const
{
    LM_ASSERT_MAIN();
    // Asks up the parent chain, so a child reports what its container presented.
    for (auto c = selfAs<ViewController>(); c; c = c->parentViewController())
        if (c->m_presented)
            return c->m_presented;
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const
{
    LM_ASSERT_MAIN();
    for (auto c = selfAs<ViewController>(); c; c = c->parentViewController())
        if (auto p = c->m_presenting.lock())
            return p;
    return nullptr;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion)
{
    LM_ASSERT_MAIN();
    auto presenter = presentationContext();
    if (!presenter)
        return;
    // A running presentation of the presenter is completed first so the checks below see its final
    // links.
    finishTransition(presenter->m_presentation);
    // Refused: nothing to show, the presenter itself, a presenter already showing one, or a
    // controller presented elsewhere or held by a parent.
    if (!controller || controller == presenter || presenter->m_presented || controller->m_presenting.lock() ||
        controller->parentViewController())
        return;
    presenter->m_presented = controller;
    controller->m_presenting = presenter;
    controller->m_beingPresented = true;

    auto below = presenter->m_view;
    std::shared_ptr<Window> window = below ? below->window() : nullptr;
    if (!window)
        window = Window::keyWindow();
    const Rect full = window ? window->bounds() : Screen::main().bounds();
    auto shown = controller->view();
    shown->setAutoresizingMask(kFlexibleSize);
    const bool dissolve = controller->m_modalTransitionStyle == ModalTransitionStyle::CrossDissolve;
    // The start place is set without animation so only the transition moves it. A slide starts one
    // full height below (full 0, 0, 390, 844 starts at y 844), and a dissolve starts transparent.
    View::performWithoutAnimation([&] {
        shown->setFrame(animated && !dissolve ? full.offsetBy(0, full.height()) : full);
        if (animated && dissolve)
            shown->setAlpha(0);
    });

    // The presenter is told it disappears before the new controller is told it appears.
    presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    if (window) {
        // Above the presenter, below overlays such as alerts.
        if (below && below->superview().get() == window.get())
            window->insertSubviewAbove(shown, below.get());
        else
            window->addSubview(shown);
    }
    // Weak links let a controller released during the transition go; the completion skips whatever
    // is gone.
    std::weak_ptr<ViewController> weakPresenter = presenter, weakShown = controller;
    presenter->m_presentation = Transition::start(
        animated, Transition::kDuration,
        [shown, full, dissolve] {
            if (dissolve)
                shown->setAlpha(1);
            else
                shown->setFrame(full);
        },
        [weakPresenter, weakShown, below, completion = std::move(completion)] {
            auto p = weakPresenter.lock();
            auto q = weakShown.lock();
            if (q)
                q->m_beingPresented = false;
            // The covered view leaves the window until the dismissal brings it back.
            if (p && q && p->m_presented == q && below && below->window() && below->superview().get() == below->window().get())
                below->removeFromSuperview();
            if (p)
                p->endAppearanceTransition();
            if (q)
                q->endAppearanceTransition();
            if (completion)
                completion();
        });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    LM_ASSERT_MAIN();
    std::shared_ptr<ViewController> presenter;
    // The presenter is the first controller up the chain that presented something, else the one
    // that presented this chain, so a presented controller can dismiss itself.
    for (auto c = selfAs<ViewController>(); c && !presenter; c = c->parentViewController())
        if (c->m_presented)
            presenter = c;
    if (!presenter)
        presenter = presentingViewController();
    if (presenter)
        finishTransition(presenter->m_presentation);
    // With nothing to dismiss, completion still runs, at once.
    if (!presenter || !presenter->m_presented) {
        if (completion)
            completion();
        return;
    }
    // Everything presented above goes too; only the topmost view is seen leaving.
    std::vector<std::shared_ptr<ViewController>> chain;
    // Each stacked presentation is completed first, so the chain holds their final links, bottom
    // to top.
    for (auto c = presenter->m_presented; c; c = c->m_presented) {
        finishTransition(c->m_presentation);
        chain.push_back(c);
    }
    auto bottom = chain.front()->view();
    auto top = chain.back()->view();
    std::shared_ptr<Window> window = bottom->window();
    if (!window)
        window = Window::keyWindow();
    const Rect full = window ? window->bounds() : Screen::main().bounds();
    auto back = presenter->view();
    // The covered view left the window when it was presented. It returns at full size under the
    // lowest presented view, or at the back.
    if (window && !back->superview()) {
        back->setFrame(full);
        if (bottom->superview().get() == window.get())
            window->insertSubviewBelow(back, bottom.get());
        else
            window->insertSubview(back, 0);
    }
    // Disappearance is announced from the top of the stack down, then the presenter's appearance.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->m_beingDismissed = true;
        (*it)->beginAppearanceTransition(false, animated);
    }
    presenter->beginAppearanceTransition(true, animated);
    // Views in between are removed at once, unseen behind the top one.
    for (auto& c : chain)
        if (c->m_view != top)
            c->m_view->removeFromSuperview();

    std::weak_ptr<ViewController> weakPresenter = presenter;
    const bool dissolve = chain.back()->m_modalTransitionStyle == ModalTransitionStyle::CrossDissolve;
    presenter->m_presentation = Transition::start(
        animated, Transition::kDuration,
        [top, full, dissolve] {
            if (dissolve)
                top->setAlpha(0);
            else
                top->setFrame(full.offsetBy(0, full.height()));
        },
        [weakPresenter, chain, top, full, completion = std::move(completion)] {
            // The top view leaves, then is reset to full frame and alpha 1 without animation so a
            // later presentation of it starts from its resting frame and alpha.
            top->removeFromSuperview();
            View::performWithoutAnimation([&] {
                top->setFrame(full);
                top->setAlpha(1);
            });
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                (*it)->m_beingDismissed = false;
                (*it)->endAppearanceTransition();
            }
            // Links are cleared only after every end hook has run, so those hooks still see their
            // presenting and presented controllers.
            for (auto& c : chain) {
                c->m_presenting.reset();
                c->m_presented.reset();
            }
            if (auto p = weakPresenter.lock()) {
                p->m_presented.reset();
                p->endAppearanceTransition();
            }
            if (completion)
                completion();
        });
}

} // namespace ui
