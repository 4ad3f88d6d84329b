/*
 * Hosts child view controllers and shows one at a time above a lazily made TabBar.
 * setViewControllers reparents children and reselects. Every selection, whether from a tap or from
 * code, goes through tabBar_didSelectItemAtIndex into show, which swaps the child views and sends
 * appearance calls. m_selected is the controller's own record of the selection, and show pushes it
 * to the bar. contentFrame sizes the shown child either to the full view or to the area above the
 * bar, and the layout view's handler reapplies it on each layout.
 */
#include "platform/ui/TabBarController.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"

namespace ui {

const std::shared_ptr<TabBar>& TabBarController::tabBar()
{
    LM_ASSERT_MAIN();
    // Made on first request; tabBarItemsDidChange then fills it from the current children and
    // selection.
    if (!m_tabBar) {
        m_tabBar = std::make_shared<TabBar>();
        m_tabBar->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
        m_tabBar->setDelegate(selfAs<TabBarController>());
        tabBarItemsDidChange();
    }
    return m_tabBar;
}

void TabBarController::tabBarItemsDidChange()
{
    LM_ASSERT_MAIN();
    // Before the bar exists there is nothing to sync; tabBar() syncs it when it creates it.
    if (!m_tabBar)
        return;
    std::vector<std::shared_ptr<TabBarItem>> items;
    for (auto& c : m_controllers)
        items.push_back(c->tabBarItem());
    m_tabBar->setItems(std::move(items));
    // setItems keeps or clears the bar's index by range only, so the controller's own index is
    // pushed afterwards.
    m_tabBar->setSelectedIndex(m_selected);
}

void TabBarController::loadView()
{
    auto weak = weakSelf<TabBarController>();
    setView(makeLayoutView(core::guarded(weak, [this] { layoutContent(); })));
    auto v = viewIfLoaded();
    tabBar()->setDelegate(weak);
    const Rect b = v->bounds();
    // Pins the bar to the bottom: a 568-tall view puts it at y = 519, 49 tall.
    m_tabBar->setFrame({0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight});
    v->addSubview(m_tabBar);
    if (auto shown = selectedViewController()) {
        auto sv = shown->view();
        sv->setFrame(contentFrame());
        // Inserted below the bar, so the bar stays on top even when the content extends under it.
        v->insertSubviewBelow(sv, m_tabBar.get());
    }
}

Rect TabBarController::contentFrame() const
{
    const Rect b = isViewLoaded() ? viewIfLoaded()->bounds() : Screen::main().bounds();
    auto shown = selectedViewController();
    // Content runs under the bar only when the shown child extends its bottom edge and a visible
    // bar exists.
    const bool underBar = shown && (shown->edgesForExtendedLayout() & RectEdge::Bottom) && m_tabBar && !m_tabBar->isHidden();
    // For bounds 568 tall with a visible bar and no extended layout, the height is 519. With no
    // bar, a hidden bar, or extended layout, it is the full 568.
    return {0, 0, b.width(), underBar || !m_tabBar || m_tabBar->isHidden() ? b.height() : b.height() - TabBar::kHeight};
}

void TabBarController::layoutContent()
{
    if (auto shown = selectedViewController(); shown && shown->isViewLoaded())
        shown->viewIfLoaded()->setFrame(contentFrame());
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const
{
    LM_ASSERT_MAIN();
    return m_selected >= 0 && m_selected < int(m_controllers.size()) ? m_controllers[size_t(m_selected)] : nullptr;
}

std::vector<std::shared_ptr<ViewController>> TabBarController::childrenForAppearance() const
{
    auto shown = selectedViewController();
    // Appearance calls are forwarded only to a child whose view is actually inside this view.
    if (shown && shown->isViewLoaded() && isViewLoaded() && shown->viewIfLoaded()->isDescendantOf(viewIfLoaded().get()))
        return {shown};
    return {};
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool)
{
    LM_ASSERT_MAIN();
    auto keep = selfAs<TabBarController>();
    std::erase(controllers, nullptr);
    auto shown = selectedViewController();
    for (auto& c : m_controllers) {
        // Children that remain in the new list stay attached; only dropped ones are detached.
        if (std::find(controllers.begin(), controllers.end(), c) != controllers.end())
            continue;
        tellMoving(*c, nullptr);
        // A dropped child that was on screen gets its disappear calls before its view is removed.
        if (c == shown && c->isViewLoaded()) {
            c->beginAppearanceTransition(false, false);
            c->viewIfLoaded()->removeFromSuperview();
            c->endAppearanceTransition();
        }
        c->removeFromParentViewController();
    }
    for (auto& c : controllers) {
        // Children already parented here are skipped, so kept ones are not added twice.
        if (c->parentViewController().get() == this)
            continue;
        addChildViewController(c);
        c->didMoveToParentViewController(this);
    }
    m_controllers = std::move(controllers);
    auto it = std::find(m_controllers.begin(), m_controllers.end(), shown);
    const bool kept = it != m_controllers.end();
    // If the shown child was dropped, -1 makes show treat the first tab as a change from nothing,
    // since that child's view is already gone.
    m_selected = kept ? int(it - m_controllers.begin()) : -1;
    tabBarItemsDidChange();
    // If the shown child moved from index 2 to 0, m_selected becomes 0 and show(0) finds from ==
    // to, so it only syncs the bar.
    show(kept ? m_selected : (m_controllers.empty() ? -1 : 0));
}

void TabBarController::setSelectedIndex(int index)
{
    LM_ASSERT_MAIN();
    if (index < 0 || index >= int(m_controllers.size()))
        return;
    // Goes straight to the did-select path, so tabBarController_shouldSelectViewController is not
    // asked.
    tabBar_didSelectItemAtIndex(*tabBar(), index);
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller)
{
    LM_ASSERT_MAIN();
    auto it = std::find(m_controllers.begin(), m_controllers.end(), controller);
    if (it != m_controllers.end())
        setSelectedIndex(int(it - m_controllers.begin()));
}

bool TabBarController::tabBar_shouldSelectItemAtIndex(TabBar&, int index)
{
    LM_ASSERT_MAIN();
    if (index < 0 || index >= int(m_controllers.size()))
        return false;
    auto d = delegate();
    // Without a delegate, every in-range tab may be selected.
    return !d || d->tabBarController_shouldSelectViewController(*this, *m_controllers[size_t(index)]);
}

void TabBarController::tabBar_didSelectItemAtIndex(TabBar&, int index)
{
    LM_ASSERT_MAIN();
    if (index < 0 || index >= int(m_controllers.size()))
        return;
    auto keep = selfAs<TabBarController>();
    show(index);
    if (auto d = delegate())
        d->tabBarController_didSelectViewController(*this, *m_controllers[size_t(index)]);
}

void TabBarController::show(int index)
{
    auto from = selectedViewController();
    m_selected = index;
    if (m_tabBar)
        m_tabBar->setSelectedIndex(index);
    auto to = selectedViewController();
    // For the same child, or before this view is loaded, only the index changes; loadView inserts
    // the child later.
    if (from == to || !isViewLoaded())
        return;
    // Appearance calls are sent only while this controller has fully appeared.
    const bool onScreen = appearState() == AppearState::Appeared;
    // The incoming view is loaded before its will-appear call and before its view is inserted.
    if (to)
        to->loadViewIfNeeded();
    if (from && onScreen)
        from->beginAppearanceTransition(false, false);
    if (to && onScreen)
        to->beginAppearanceTransition(true, false);
    if (from && from->isViewLoaded())
        from->viewIfLoaded()->removeFromSuperview();
    if (to) {
        auto tv = to->view();
        tv->setFrame(contentFrame());
        // contentFrame already reads the new m_selected, so the frame fits the incoming child.
        viewIfLoaded()->insertSubviewBelow(tv, m_tabBar.get());
    }
    if (from && onScreen)
        from->endAppearanceTransition();
    if (to && onScreen)
        to->endAppearanceTransition();
}

} // namespace ui
