/*
 * Drives pull-to-refresh and load-more for one scroll view. scrollViewDidScroll compares the
 * offset with the two thresholds, moves between Normal and the pulling states, and tells the
 * delegate. scrollViewDidEndDragging turns a pulling state into Refreshing or LoadingMore and
 * opens that edge of the content inset. didFinishRefreshing and didFinishLoadMore close that edge
 * again. The inset is shared with others: m_ownTop and m_ownBottom record the driver's part,
 * othersInset takes it out, and insetOwning puts a new part back. m_heldInset lets holdInset skip
 * restarting an animation for edges it already holds.
 */
#include "app/kit/WPRLMWrapper.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Animation.h"

namespace {
// How long the header or footer inset takes to open or close when it is not following a drag.
constexpr core::Seconds kInsetDuration = 0.5;
// How long triggerPullToRefresh takes to slide the list down to the header.
constexpr core::Seconds kTriggerDuration = 0.3;

// The list keeps taking taps while its header or footer slides: a card tapped just after a
// refresh opens, as on a list at rest.
ui::AnimationOptions insetOptions()
{
    ui::AnimationOptions options;
    options.allowUserInteraction = true;
    return options;
}
} // namespace

WPRLMWrapper::WPRLMWrapper(const std::shared_ptr<ui::ScrollView>& scrollView, std::weak_ptr<WPRLMDelegate> delegate)
    : m_delegate(std::move(delegate))
    , m_scrollView(scrollView)
{
    const double width = scrollView->bounds().width();
    // The header sits just above the content: with a threshold of 62 it spans y -62 to 0, so it
    // shows only when the list is pulled down. Its height is read here once; setting the threshold
    // later does not resize it.
    m_pullToRefreshView = std::make_shared<WPullToRefreshView>(ui::Rect{0, -m_refreshThreshold, width, m_refreshThreshold});
    m_pullToRefreshView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleBottomMargin);
    scrollView->addSubview(m_pullToRefreshView);
}

double WPRLMWrapper::footerTop(const ui::ScrollView& scrollView) const
{
    // Content of 300 in a view 600 tall puts the footer at 600; content of 1500 puts it at 1500.
    return std::max(scrollView.contentSize().height, scrollView.bounds().height());
}

void WPRLMWrapper::setEnableLoadMore(bool enable)
{
    LM_ASSERT_MAIN();
    // A repeated call does nothing, so a second footer is never added.
    if (enable == m_enableLoadMore)
        return;
    m_enableLoadMore = enable;
    // Turning load-more off drops the footer, so loadMoreView() returns null until it is turned on
    // again.
    if (!enable) {
        if (m_loadMoreView)
            m_loadMoreView->removeFromSuperview();
        m_loadMoreView.reset();
        return;
    }
    auto sv = scrollView();
    // With the scroll view gone, the flag stays on but no footer is made. A later
    // setEnableLoadMore(true) then returns at the equality check above.
    if (!sv)
        return;
    m_loadMoreView = std::make_shared<WTableLoadMoreView>(
        ui::Rect{0, footerTop(*sv), sv->bounds().width(), m_loadMoreThreshold});
    m_loadMoreView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    sv->addSubview(m_loadMoreView);
}

void WPRLMWrapper::setHasMore(bool hasMore)
{
    LM_ASSERT_MAIN();
    // With hasMore false, scrollViewDidScroll never enters PullingLoadMore, and the footer shows
    // NoMore.
    m_hasMore = hasMore;
    setFooterRestState();
}

void WPRLMWrapper::setFooterRestState()
{
    // Does nothing while load-more is off, because there is no footer.
    if (m_loadMoreView)
        m_loadMoreView->setState(m_hasMore ? WTableLoadMoreView::Normal : WTableLoadMoreView::NoMore);
}

void WPRLMWrapper::observeContentSize()
{
    LM_ASSERT_MAIN();
    auto sv = scrollView();
    // A second call does nothing while the first subscription is still active.
    if (!sv || m_contentSizeObservation.isActive())
        return;
    // On each content size change, only the footer's y moves, to footerTop; its x, width and
    // height stay.
    m_contentSizeObservation = sv->contentSizeObservable().subscribe(core::guarded(weak_from_this(), [this](const ui::Size&) {
        auto sv = scrollView();
        if (sv && m_loadMoreView) {
            ui::Rect frame = m_loadMoreView->frame();
            frame.origin.y = footerTop(*sv);
            m_loadMoreView->setFrame(frame);
        }
    }));
}

// Inset top 106 with m_ownTop 62 gives 44. The clamp at 0 covers an inset that others have already
// made smaller than the driver's part.
ui::EdgeInsets WPRLMWrapper::othersInset(const ui::ScrollView& scrollView) const
{
    ui::EdgeInsets inset = scrollView.contentInset();
    inset.top = std::max(0.0, inset.top - m_ownTop);
    inset.bottom = std::max(0.0, inset.bottom - m_ownBottom);
    return inset;
}

// Others' top 44 with top 62 gives 106. The caller must apply the returned inset; otherwise
// m_ownTop and m_ownBottom no longer match the scroll view.
ui::EdgeInsets WPRLMWrapper::insetOwning(ui::ScrollView& scrollView, double top, double bottom)
{
    ui::EdgeInsets inset = othersInset(scrollView);
    inset.top += top;
    inset.bottom += bottom;
    m_ownTop = top;
    m_ownBottom = bottom;
    return inset;
}

void WPRLMWrapper::holdInset(ui::ScrollView& scrollView, double top, double bottom)
{
    // During a drag the inset follows the finger at once, with no animation, but the held edges
    // are still recorded.
    if (scrollView.isDragging()) {
        m_heldInset = {top, bottom};
        scrollView.setContentInset(insetOwning(scrollView, top, bottom));
        return;
    }
    // The same edges as last time: nothing happens, so scroll events during an animation do not
    // restart it.
    if (m_heldInset == std::pair{top, bottom})
        return;
    m_heldInset = {top, bottom};
    const ui::EdgeInsets inset = insetOwning(scrollView, top, bottom);
    ui::View::animate(kInsetDuration, 0, insetOptions(), [&] { scrollView.setContentInset(inset); });
}

void WPRLMWrapper::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    LM_ASSERT_MAIN();
    // shared_from_this needs the driver to be owned by a shared_ptr. keep holds it alive while
    // delegate callbacks run.
    if (&scrollView != m_scrollView.lock().get())
        return;
    auto keep = shared_from_this();
    // Pulls count from where the list rests with the others' insets (a bar over its end).
    const ui::EdgeInsets others = othersInset(scrollView);
    // top is how far the list is pulled below its rest. With others' top 44 and offset y -150, top
    // = 150 - 44 = 106, which is past a threshold of 62.
    const double y = scrollView.contentOffset().y;
    const double height = scrollView.bounds().height() - others.bottom;
    const double top = -y - others.top;
    // The footer's own place, not the content's end: short content would otherwise put the
    // threshold above the top and start a load-more on a pull down.
    const double footer = footerTop(scrollView);

    // While refreshing, the header inset follows how much of the header is in view, from 0 to the
    // threshold. If the list is scrolled into its content, the header stops reserving space.
    if (m_state == Refreshing) {
        holdInset(scrollView, std::clamp(top, 0.0, m_refreshThreshold), 0);
        return;
    }
    if (m_state == LoadingMore) {
        // y + height - footer is how far the visible bottom goes past the footer's top. Footer
        // 1500, height 600 and y 940 give 40.
        holdInset(scrollView, 0, std::clamp(y + height - footer, 0.0, m_loadMoreThreshold));
        return;
    }

    auto d = delegate();
    // Checked first, so a pull past both thresholds counts as a refresh.
    if (top > m_refreshThreshold) {
        // The will-trigger message and the view change happen once, on entering the state, not on
        // every scroll.
        if (m_state != PullingRefresh) {
            if (d)
                d->scrollView_willTriggerPullToRefresh(scrollView, *this);
            m_pullToRefreshView->setState(WPullToRefreshView::Pulling);
        }
        m_state = PullingRefresh;
    } else if (m_enableLoadMore && m_hasMore && y > footer - height + m_loadMoreThreshold) {
        // This branch is reached when y passes footer - height + threshold. Footer 1500, height
        // 600 and threshold 62 need y > 962. A footer of 600 in a view 600 tall needs y > 62,
        // which is an upward pull.
        if (m_state != PullingLoadMore) {
            if (d)
                d->scrollView_willTriggerLoadMore(scrollView, *this);
            if (m_loadMoreView)
                m_loadMoreView->setState(WTableLoadMoreView::Pulling);
        }
        m_state = PullingLoadMore;
    } else {
        // Falling back under a threshold before release cancels the pull: the delegate is told and
        // the view returns to rest.
        if (m_state == PullingRefresh) {
            if (d)
                d->scrollView_willCancelPullToReFresh(scrollView, *this);
            m_pullToRefreshView->setState(WPullToRefreshView::Normal);
        } else if (m_state == PullingLoadMore) {
            if (d)
                d->scrollView_willCancelLoadMore(scrollView, *this);
            setFooterRestState();
        }
        m_state = Normal;
    }
}

void WPRLMWrapper::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool)
{
    LM_ASSERT_MAIN();
    if (&scrollView != m_scrollView.lock().get())
        return;
    auto keep = shared_from_this();
    // A release in Normal does nothing, and the list springs back.
    if (m_state == PullingRefresh) {
        m_state = Refreshing;
        // Open the header before the list springs back, so it settles with the header shown.
        m_heldInset = {m_refreshThreshold, 0};
        // m_heldInset matches the edges set here, so the next scroll's holdInset with the same
        // edges does not start an animation.
        scrollView.setContentInset(insetOwning(scrollView, m_refreshThreshold, 0));
        if (auto d = delegate())
            d->scrollView_didTriggerPullToRefresh(scrollView, *this);
        m_pullToRefreshView->setState(WPullToRefreshView::Loading);
    } else if (m_state == PullingLoadMore) {
        m_state = LoadingMore;
        m_heldInset = {0, m_loadMoreThreshold};
        // The footer edge opens by the whole threshold before the delegate starts loading,
        // mirroring the refresh branch.
        scrollView.setContentInset(insetOwning(scrollView, 0, m_loadMoreThreshold));
        if (auto d = delegate())
            d->scrollView_didTriggerLoadMore(scrollView, *this);
        if (m_loadMoreView)
            m_loadMoreView->setState(WTableLoadMoreView::Loading);
    }
}

void WPRLMWrapper::triggerPullToRefresh()
{
    LM_ASSERT_MAIN();
    auto keep = shared_from_this();
    // keep is taken first because this run loop pass can run other main-thread work before the
    // offset is read.
    core::RunLoop::main().runOnce(0);
    auto sv = scrollView();
    if (!sv || m_state == Refreshing)
        return;
    // The top edge opens one point past the threshold, and the driver's bottom part is kept.
    // m_heldInset is not set here.
    sv->setContentInset(insetOwning(*sv, m_refreshThreshold + 1, m_ownBottom));
    const ui::Point from = sv->contentOffset();
    // Others' top 44 and threshold 62 give y -108. scrollViewDidScroll then sees top = 108 - 44 =
    // 64, which is past the threshold.
    const ui::Point to{0, -(othersInset(*sv).top + m_refreshThreshold + 2)};
    ui::Animator::shared().animateValue(
        kTriggerDuration, insetOptions(), from, to,
        core::guarded(std::weak_ptr(sv), [](ui::ScrollView& sv, const ui::AnimValue& v) { sv.setContentOffset(std::get<ui::Point>(v)); }),
        core::guarded(weak_from_this(), [this](bool) {
            auto sv = scrollView();
            // Checked again at the end of the slide: the scroll view may be gone, or a refresh may
            // already have started during it.
            if (!sv || m_state == Refreshing)
                return;
            m_state = Refreshing;
            m_pullToRefreshView->setState(WPullToRefreshView::Loading);
            if (auto d = delegate())
                d->scrollView_didTriggerPullToRefresh(*sv, *this);
        }));
}

void WPRLMWrapper::triggerRefresh()
{
    LM_ASSERT_MAIN();
    // A second call while refreshing does nothing. The header view and the inset stay as they are,
    // so no header is shown.
    if (m_state == Refreshing)
        return;
    // The state changes even when the scroll view or the delegate is gone; then nobody is told.
    m_state = Refreshing;
    auto sv = scrollView();
    auto d = delegate();
    if (sv && d)
        d->scrollView_didTriggerPullToRefresh(*sv, *this);
}

void WPRLMWrapper::didFinishRefreshing()
{
    LM_ASSERT_MAIN();
    // Calls outside Refreshing are ignored, so a repeated finish does nothing.
    if (m_state != Refreshing)
        return;
    m_pullToRefreshView->setState(WPullToRefreshView::Normal);
    m_state = Normal;
    closeInset(true);
}

void WPRLMWrapper::didFinishLoadMore()
{
    LM_ASSERT_MAIN();
    if (m_state != LoadingMore)
        return;
    // The footer goes back to Normal or NoMore, using the hasMore value the screen set before this
    // call.
    setFooterRestState();
    m_state = Normal;
    closeInset(false);
}

void WPRLMWrapper::closeInset(bool top)
{
    // Clearing the held edges means the next hold animates even when it asks for the same edges as
    // before.
    m_heldInset.reset();
    auto sv = scrollView();
    if (!sv)
        return;
    // Only the edge the driver opened closes: the rest of the inset belongs to others.
    const ui::EdgeInsets inset = top ? insetOwning(*sv, 0, m_ownBottom) : insetOwning(*sv, m_ownTop, 0);
    ui::View::animate(kInsetDuration, 0, insetOptions(), [&] {
        sv->setContentInset(inset);
        // During a drag the offset is left to the finger.
        if (sv->isDragging())
            return;
        // Our scroll view leaves the offset where it was when the inset shrinks; bring it back
        // within the new range so the header or footer slides away with the inset.
        const ui::Point o = sv->contentOffset();
        // Inset top 44, content 300, bottom 0 and height 600 give minY -44 and maxY max(-44, -300)
        // = -44, so an offset of -106 moves to -44.
        const double minY = -inset.top;
        const double maxY = std::max(minY, sv->contentSize().height + inset.bottom - sv->bounds().height());
        const double y = std::clamp(o.y, minY, maxY);
        if (y != o.y)
            sv->setContentOffset({o.x, y});
    });
}
