#pragma once

#include <memory>

#include "app/kit/WPRLMWrapper.h"
#include "app/kit/WViewController.h"
#include "platform/ui/TableView.h"

// The base of scrolling screens: a scroll view filling the screen, and pull-to-refresh and
// load-more for screens that answer YES to enablePullToRefresh (and enableLoadMore). Such a
// screen loads in scrollView_didTriggerPullToRefresh / scrollView_didTriggerLoadMore and
// reports the end through prlmWrapper(): setHasMore, then didFinishRefreshing or didFinishLoadMore.
//   class LMMyCourses : public WListTableViewController { bool enablePullToRefresh() const override { return true; } };
// Main thread only. The screen is its scroll view's delegate (a table delegate, so the table
// screen below needs no second one).
class WScrollViewController : public WViewController, public ui::TableViewDelegate, public WPRLMDelegate {
public:
    virtual bool enablePullToRefresh() const { return false; }
    virtual bool enableLoadMore() const { return false; }

    // Null unless pull-to-refresh is on.
    const std::shared_ptr<WPRLMWrapper>& prlmWrapper() const { return m_prlmWrapper; }

    // Makes the scroll view (a plain one here) with the view's bounds and stores it.
    virtual void createScrollView();
    // Creates the driver once, and follows the screen's enableLoadMore; screens whose answers
    // changed call it again.
    void setupPullToRefreshAndLoadMore();

    void viewDidLoad() override;
    // Overrides call these first.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

protected:
    // The screen's scroll view, made when the view loads.
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return m_scrollView; }
    void setScrollView(std::shared_ptr<ui::ScrollView> scrollView) { m_scrollView = std::move(scrollView); }

    // Reloads through pull-to-refresh. The driver ignores a trigger while it refreshes, and the
    // request running then may answer for the state before this call, so the screen loads again
    // at once and its newer request supersedes the running one.
    void reloadThroughPullToRefresh();
    // The same reload, the list left where it is: for a list the learner comes back to.
    void reloadInPlace();

private:
    void reload(bool showHeader);

    std::shared_ptr<WPRLMWrapper> m_prlmWrapper;
    std::shared_ptr<ui::ScrollView> m_scrollView;
};
