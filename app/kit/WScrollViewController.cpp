/*
 * Builds the screen's scroll view when the view loads, attaches a pull-to-refresh and load-more
 * driver when the subclass enables it, and passes scroll and drag events on to that driver.
 * viewDidLoad must run first: reload and setup do nothing until both the scroll view and the
 * driver exist, and the events are dropped while there is no driver.
 */
#include "app/kit/WScrollViewController.h"
#include "platform/core/Assert.h"

void WScrollViewController::createScrollView() { setScrollView(std::make_shared<ui::ScrollView>(view()->bounds())); }

void WScrollViewController::viewDidLoad()
{
    WViewController::viewDidLoad();
    createScrollView();
    m_scrollView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    m_scrollView->setDelegate(selfAs<WScrollViewController>());
    view()->addSubview(m_scrollView);
    setupPullToRefreshAndLoadMore();
}

void WScrollViewController::reloadThroughPullToRefresh() { reload(true); }

void WScrollViewController::reloadInPlace() { reload(false); }

void WScrollViewController::reload(bool showHeader)
{
    LM_ASSERT_MAIN();
    if (!m_prlmWrapper || !m_scrollView)
        return;
    // The driver ignores a trigger while it is refreshing, so in that case the screen's own
    // refresh handler is called directly and a newer request starts. Otherwise the driver is
    // triggered, with or without showing its header.
    if (m_prlmWrapper->state() == WPRLMWrapper::Refreshing)
        scrollView_didTriggerPullToRefresh(*m_scrollView, *m_prlmWrapper);
    else if (showHeader)
        m_prlmWrapper->triggerPullToRefresh();
    else
        m_prlmWrapper->triggerRefresh();
}

void WScrollViewController::setupPullToRefreshAndLoadMore()
{
    LM_ASSERT_MAIN();
    if (!enablePullToRefresh() || !m_scrollView)
        return;
    // The driver is made only once; a second call keeps it and only updates load-more and the
    // content-size observation.
    if (!m_prlmWrapper)
        m_prlmWrapper = std::make_shared<WPRLMWrapper>(m_scrollView, selfAs<WScrollViewController>());
    m_prlmWrapper->setEnableLoadMore(enableLoadMore());
    m_prlmWrapper->observeContentSize();
}

void WScrollViewController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    LM_ASSERT_MAIN();
    if (m_prlmWrapper)
        m_prlmWrapper->scrollViewDidScroll(scrollView);
}

void WScrollViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate)
{
    LM_ASSERT_MAIN();
    if (m_prlmWrapper)
        m_prlmWrapper->scrollViewDidEndDragging(scrollView, willDecelerate);
}
