#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "app/kit/WPullToRefreshView.h"
#include "app/kit/WTableLoadMoreView.h"
#include "platform/core/Subscription.h"
#include "platform/ui/ScrollView.h"

class WPRLMWrapper;

// What the pull-to-refresh and load-more driver tells its screen. All optional.
class WPRLMDelegate {
public:
    virtual ~WPRLMDelegate() = default;
    virtual void scrollView_willTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper&) {}
    virtual void scrollView_willCancelPullToReFresh(ui::ScrollView&, WPRLMWrapper&) {}
    // Load the first page, then call didFinishRefreshing.
    virtual void scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper&) {}
    virtual void scrollView_willTriggerLoadMore(ui::ScrollView&, WPRLMWrapper&) {}
    virtual void scrollView_willCancelLoadMore(ui::ScrollView&, WPRLMWrapper&) {}
    // Load the next page, set hasMore, then call didFinishLoadMore.
    virtual void scrollView_didTriggerLoadMore(ui::ScrollView&, WPRLMWrapper&) {}
    // Declared for screens; the driver never sends it.
    virtual void scrollView_didTriggerLoadDataIsMore(ui::ScrollView&, WPRLMWrapper&) {}
};

// Pull-to-refresh and load-more over a scroll view. It puts a header above the content and,
// with load-more on, a footer below it, and turns the scroll view's offset into states: a pull
// down past 62 points and a release starts a refresh, a pull up past the footer by 62 points
// (while more pages exist) and a release starts a load-more. While either runs, the content
// inset holds the header or footer open until the screen reports the end. The driver changes
// only the part of the inset it added: what others put there (a bar over the list's end) stays.
//   m_prlm = std::make_shared<WPRLMWrapper>(scrollView, weak_from_this());
//   m_prlm->setEnableLoadMore(true);  m_prlm->observeContentSize();
//   // from the scroll view's delegate: m_prlm->scrollViewDidScroll(sv); ...DidEndDragging(sv, d);
// Main thread only. The scroll view and the delegate are held weakly; destroying the driver
// ends its observation of the content size.
class WPRLMWrapper : public ui::ScrollViewDelegate, public std::enable_shared_from_this<WPRLMWrapper> {
public:
    enum State : unsigned { Normal = 1, PullingRefresh = 2, Refreshing = 4, PullingLoadMore = 8, LoadingMore = 16 };

    WPRLMWrapper(const std::shared_ptr<ui::ScrollView>& scrollView, std::weak_ptr<WPRLMDelegate> delegate);

    unsigned state() const { return m_state; }
    bool enableLoadMore() const { return m_enableLoadMore; }
    void setEnableLoadMore(bool enable);
    bool hasMore() const { return m_hasMore; }
    void setHasMore(bool hasMore);
    std::shared_ptr<WPRLMDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WPRLMDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<ui::ScrollView> scrollView() const { return m_scrollView.lock(); }
    double contentOffsetNeededToTriggerPullToRefresh() const { return m_refreshThreshold; }
    void setContentOffsetNeededToTriggerPullToRefresh(double points) { m_refreshThreshold = points; }
    double contentOffsetNeededToTriggerLoadMore() const { return m_loadMoreThreshold; }
    void setContentOffsetNeededToTriggerLoadMore(double points) { m_loadMoreThreshold = points; }
    const std::shared_ptr<WPullToRefreshView>& pullToRefreshView() const { return m_pullToRefreshView; }
    // Null while load-more is off.
    const std::shared_ptr<WTableLoadMoreView>& loadMoreView() const { return m_loadMoreView; }

    // Keeps the footer under the content as the content size changes; once per driver.
    void observeContentSize();

    // Forwarded by the scroll view's delegate; another scroll view is ignored.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // A refresh started from code: the list slides down to show the header, then refreshes.
    // Runs one pass of the run loop first, without waiting.
    void triggerPullToRefresh();
    // A refresh started from code without moving the list.
    void triggerRefresh();
    void didFinishRefreshing();
    void didFinishLoadMore();

private:
    // Where the footer sits: under the content, never above the scroll view's own bottom.
    double footerTop(const ui::ScrollView& scrollView) const;
    // The scroll view's inset without the driver's part.
    ui::EdgeInsets othersInset(const ui::ScrollView& scrollView) const;
    // The inset with the driver's part set to these edges; records them as its own.
    ui::EdgeInsets insetOwning(ui::ScrollView& scrollView, double top, double bottom);
    // Holds the header or footer open: at once while dragging, else animated.
    void holdInset(ui::ScrollView& scrollView, double top, double bottom);
    // Animates one edge of the inset to 0 and brings the offset back within the new range.
    void closeInset(bool top);
    void setFooterRestState();

    bool m_enableLoadMore = false;
    bool m_hasMore = false;
    unsigned m_state = Normal;
    std::weak_ptr<WPRLMDelegate> m_delegate;
    std::weak_ptr<ui::ScrollView> m_scrollView;
    double m_refreshThreshold = 62;
    double m_loadMoreThreshold = 62;
    std::shared_ptr<WPullToRefreshView> m_pullToRefreshView;
    std::shared_ptr<WTableLoadMoreView> m_loadMoreView;
    // The edges last held open (top, bottom), so repeated scrolls do not restart their animation.
    std::optional<std::pair<double, double>> m_heldInset;
    // What the driver added to the scroll view's top and bottom inset.
    double m_ownTop = 0;
    double m_ownBottom = 0;
    core::Subscription m_contentSizeObservation;
};
