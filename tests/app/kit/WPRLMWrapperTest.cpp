/*
 * Exercises WPRLMWrapper, which turns a scroll view's offset and drag releases into
 * pull-to-refresh and load-more states, on a list rebuilt fresh by build. Offsets past a 62-point
 * threshold move it into a pulling state, a release there moves it into refreshing or loading, and
 * the didFinish calls bring it back to Normal. Each change reports to a recording delegate,
 * updates the header and footer label text, and opens or closes the driver's own part of the
 * content inset, animated over the loop's simulated time.
 */
#include <string>
#include <vector>

#include "app/kit/WPRLMWrapper.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

using Events = std::vector<std::string>;

// Keeps the delegate callbacks in the order they came, so tests compare whole sequences.
struct Recorder : WPRLMDelegate {
    Events events;
    void scrollView_willTriggerPullToRefresh(ScrollView&, WPRLMWrapper&) override { events.push_back("willTriggerRefresh"); }
    void scrollView_willCancelPullToReFresh(ScrollView&, WPRLMWrapper&) override { events.push_back("willCancelRefresh"); }
    void scrollView_didTriggerPullToRefresh(ScrollView&, WPRLMWrapper&) override { events.push_back("didTriggerRefresh"); }
    void scrollView_willTriggerLoadMore(ScrollView&, WPRLMWrapper&) override { events.push_back("willTriggerLoadMore"); }
    void scrollView_willCancelLoadMore(ScrollView&, WPRLMWrapper&) override { events.push_back("willCancelLoadMore"); }
    void scrollView_didTriggerLoadMore(ScrollView&, WPRLMWrapper&) override { events.push_back("didTriggerLoadMore"); }
};

// A 667-point list of 1000 points of content, its delegate the driver itself.
class WPRLMWrapperTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        build();
    }
    // The wrapper observes content size so its footer follows later size changes, and it becomes
    // the scroll view's delegate so drags and releases reach it.
    void build()
    {
        recorder = std::make_shared<Recorder>();
        window = std::make_shared<Window>();
        scroll = std::make_shared<ScrollView>(Rect{0, 0, 375, 667});
        scroll->setContentSize({375, 1000});
        window->addSubview(scroll);
        prlm = std::make_shared<WPRLMWrapper>(scroll, recorder);
        prlm->observeContentSize();
        scroll->setDelegate(prlm);
    }

    // Brings the driver to a state the way a user would, then forgets the messages.
    void driveTo(unsigned state)
    {
        // Seventy points past the bottom end, which is never above 0: 1000 of content gives 1000 -
        // 667 + 70 = 403, and 300 gives 70.
        const double pastEnd = std::max(scroll->contentSize().height, 667.0) - 667 + 70;
        if (state == WPRLMWrapper::PullingRefresh || state == WPRLMWrapper::Refreshing)
            scroll->setContentOffset({0, -70});
        if (state == WPRLMWrapper::PullingLoadMore || state == WPRLMWrapper::LoadingMore)
            scroll->setContentOffset({0, pastEnd});
        if (state == WPRLMWrapper::Refreshing || state == WPRLMWrapper::LoadingMore)
            prlm->scrollViewDidEndDragging(*scroll, false);
        ASSERT_EQ(prlm->state(), state);
        recorder->events.clear();
    }
    std::string headerText() const { return prlm->pullToRefreshView()->stateLabel()->text(); }
    std::string footerText() const { return prlm->loadMoreView()->stateLabel()->text(); }

    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<WPRLMWrapper> prlm;
};

} // namespace

TEST_F(WPRLMWrapperTest, OffsetsAndReleasesMoveThroughTheStates)
{
    constexpr unsigned N = WPRLMWrapper::Normal, PR = WPRLMWrapper::PullingRefresh, R = WPRLMWrapper::Refreshing,
                       PL = WPRLMWrapper::PullingLoadMore, L = WPRLMWrapper::LoadingMore;
    struct Case {
        const char* name;
        double content;
        bool loadMore, hasMore;
        unsigned from;
        double y;
        bool release;
        unsigned to;
        Events events;
        std::string header, footer;
    };
    // Thresholds traced: pulls count past 62 points, so -62 stays Normal and -62.5 starts pulling;
    // with 1000 of content the end sits at 333, so 396 is 63 past it and 300 is back inside. Short
    // content ends at offset 0, so 63 is past the footer, while -20 is short of the header.
    const Case cases[] = {
        {"exactly at the threshold", 1000, true, true, N, -62, false, N, {}, "下拉刷新", "上拉加载更多"},
        {"just past it", 1000, true, true, N, -62.5, false, PR, {"willTriggerRefresh"}, "松手刷新", "上拉加载更多"},
        {"further past it", 1000, true, true, PR, -90, false, PR, {}, "松手刷新", "上拉加载更多"},
        {"pushed back", 1000, true, true, PR, -30, false, N, {"willCancelRefresh"}, "下拉刷新", "上拉加载更多"},
        {"released past it", 1000, true, true, N, -70, true, R, {"willTriggerRefresh", "didTriggerRefresh"}, "正在刷新",
         "上拉加载更多"},
        {"released short of it", 1000, true, true, N, -40, true, N, {}, "下拉刷新", "上拉加载更多"},
        {"pull up past the end", 1000, true, true, N, 396, false, PL, {"willTriggerLoadMore"}, "下拉刷新", "松手加载更多"},
        {"pull up, nothing more", 1000, true, false, N, 500, false, N, {}, "下拉刷新", "已加载全部"},
        {"pull up, load-more off", 1000, false, true, N, 500, false, N, {}, "下拉刷新", ""},
        {"pull up pushed back", 1000, true, true, PL, 300, false, N, {"willCancelLoadMore"}, "下拉刷新", "上拉加载更多"},
        {"pull up released", 1000, true, true, N, 400, true, L, {"willTriggerLoadMore", "didTriggerLoadMore"}, "下拉刷新",
         "正在加载..."},
        {"refreshing ignores a pull up", 1000, true, true, R, 500, true, R, {}, "正在刷新", "上拉加载更多"},
        {"loading ignores a pull down", 1000, true, true, L, -100, true, L, {}, "下拉刷新", "正在加载..."},
        // Short content: the footer sits at the list's bottom edge, so only a pull up past it counts.
        {"short content, small pull down", 300, true, true, N, -20, true, N, {}, "下拉刷新", "上拉加载更多"},
        {"short content, at rest", 300, true, true, N, 0, false, N, {}, "下拉刷新", "上拉加载更多"},
        {"short content, pull up past the footer", 300, true, true, N, 63, true, L,
         {"willTriggerLoadMore", "didTriggerLoadMore"}, "下拉刷新", "正在加载..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        scroll->setContentSize({375, c.content});
        prlm->setEnableLoadMore(c.loadMore);
        prlm->setHasMore(c.hasMore);
        // With load-more off or no more pages the cases start from Normal, so only the delivered
        // messages need clearing.
        if (c.loadMore && c.hasMore)
            driveTo(c.from);
        else
            recorder->events.clear();
        scroll->setContentOffset({0, c.y});
        if (c.release)
            prlm->scrollViewDidEndDragging(*scroll, true);
        EXPECT_EQ(prlm->state(), c.to);
        EXPECT_EQ(recorder->events, c.events);
        EXPECT_EQ(headerText(), c.header);
        // The footer exists only with load-more on, so its text is compared as empty when it is
        // absent.
        EXPECT_EQ(prlm->loadMoreView() ? footerText() : "", c.footer);
    }
}

TEST_F(WPRLMWrapperTest, PullDownAndReleaseRefreshesHoldsTheHeaderThenClosesIt)
{
    // A 200-point drag down from y = 100 passes the threshold and releases, reaching Refreshing
    // with both refresh messages.
    window->drag({100, 100}, {100, 300});
    EXPECT_EQ(prlm->state(), WPRLMWrapper::Refreshing);
    EXPECT_EQ(recorder->events, (Events{"willTriggerRefresh", "didTriggerRefresh"}));
    EXPECT_EQ(headerText(), "正在刷新");
    EXPECT_TRUE(prlm->pullToRefreshView()->iconView()->layer().hasAnimations());

    // The list springs back onto the open header and stays there while the page loads.
    advance(2);
    // Once settled, the top inset holds the 62-point header open and the offset rests on it.
    EXPECT_EQ(scroll->contentInset().top, 62);
    EXPECT_EQ(scroll->contentOffset().y, -62);
    EXPECT_EQ(prlm->state(), WPRLMWrapper::Refreshing);

    // A finger pushing the list up while it refreshes closes the header with it, at once.
    window->sendTouch(TouchPhase::Began, {100, 300});
    window->sendTouch(TouchPhase::Moved, {100, 280});
    window->sendTouch(TouchPhase::Moved, {100, 260});
    // While refreshing, the top inset tracks the offset, so the open header shrinks as the finger
    // pushes the list up.
    EXPECT_EQ(scroll->contentInset().top, -scroll->contentOffset().y);
    window->sendTouch(TouchPhase::Moved, {100, 300});
    window->sendTouch(TouchPhase::Ended, {100, 300});
    advance(2);

    prlm->didFinishRefreshing();
    // The state and label change at once, while the inset closes through an animation: partway at
    // 0.25 s, fully closed by 0.55 s.
    EXPECT_EQ(prlm->state(), WPRLMWrapper::Normal);
    EXPECT_EQ(headerText(), "下拉刷新");
    advance(0.25);
    EXPECT_GT(scroll->presentedContentInset().top, 0);
    EXPECT_LT(scroll->presentedContentInset().top, 62);
    advance(0.3);
    EXPECT_EQ(scroll->contentInset(), EdgeInsets{});
    EXPECT_EQ(scroll->contentOffset().y, 0);
    // Finishing sends no delegate message; the list still holds only the two from the trigger.
    EXPECT_EQ(recorder->events, (Events{"willTriggerRefresh", "didTriggerRefresh"}));

    // Finishing again, or while not refreshing, changes nothing.
    prlm->didFinishRefreshing();
    prlm->didFinishLoadMore();
    EXPECT_EQ(prlm->state(), WPRLMWrapper::Normal);
}

// What others put in the inset (a bar over the list's end, a strip above it) outlives a refresh
// and a load-more: the driver opens and closes only its own part, and counts pulls from there.
TEST_F(WPRLMWrapperTest, RefreshAndLoadMoreChangeOnlyThePartOfTheInsetTheyOpened)
{
    prlm->setEnableLoadMore(true);
    prlm->setHasMore(true);
    const EdgeInsets others{10, 0, 49, 0};
    scroll->setContentInset(others);
    scroll->setContentOffset({0, -10});

    window->drag({100, 100}, {100, 300});
    ASSERT_EQ(prlm->state(), WPRLMWrapper::Refreshing);
    advance(2);
    // The header's 62 points are added to the existing 10, and finishing takes back only those 62.
    EXPECT_EQ(scroll->contentInset(), (EdgeInsets{72, 0, 49, 0}));
    EXPECT_EQ(scroll->contentOffset().y, -72) << "the header shows in full under the strip";
    prlm->didFinishRefreshing();
    advance(0.6);
    EXPECT_EQ(scroll->contentInset(), others);
    EXPECT_EQ(scroll->contentOffset().y, -10);

    // At the end, the last point sits over the bar; a pull of less than the threshold from there is none.
    scroll->setContentOffset({0, scroll->maxContentOffset().y});
    EXPECT_EQ(scroll->contentOffset().y, 1000 + 49 - 667);
    window->drag({100, 500}, {100, 420});
    EXPECT_EQ(prlm->state(), WPRLMWrapper::Normal);
    advance(1);
    window->drag({100, 500}, {100, 300});
    ASSERT_EQ(prlm->state(), WPRLMWrapper::LoadingMore);
    advance(2);
    // The footer's 62 points stack on the bar's 49 at the bottom.
    EXPECT_EQ(scroll->contentInset(), (EdgeInsets{10, 0, 49 + 62, 0}));

    // The bar leaves while the page loads; the footer's part still closes alone.
    EdgeInsets barGone = scroll->contentInset();
    barGone.bottom -= 49;
    scroll->setContentInset(barGone);
    // Finishing subtracts only its own 62, so with the bar gone the bottom goes from 62 to 0 while
    // the top strip of 10 stays.
    prlm->didFinishLoadMore();
    advance(0.6);
    EXPECT_EQ(scroll->contentInset(), (EdgeInsets{10, 0, 0, 0}));
}

TEST_F(WPRLMWrapperTest, PullUpPastTheEndLoadsMoreThenTheFooterFollowsTheNewContent)
{
    prlm->setEnableLoadMore(true);
    prlm->setHasMore(true);
    // The footer sits just below the content: y equals the 1000-point content height, and it is 62
    // points tall across the full width.
    ASSERT_EQ(prlm->loadMoreView()->frame(), (Rect{0, 1000, 375, 62}));
    // 333 is the bottom end, 1000 - 667, so the 200-point upward drag pulls well past the
    // threshold.
    scroll->setContentOffset({0, 333});
    window->drag({100, 500}, {100, 300});
    EXPECT_EQ(prlm->state(), WPRLMWrapper::LoadingMore);
    EXPECT_EQ(recorder->events, (Events{"willTriggerLoadMore", "didTriggerLoadMore"}));
    EXPECT_EQ(footerText(), "正在加载...");
    EXPECT_TRUE(prlm->loadMoreView()->indicatorView()->isAnimating());
    advance(2);
    EXPECT_EQ(scroll->contentInset().bottom, 62);
    // The settled offset shows the whole open footer: 1000 + 62 - 667 = 395.
    EXPECT_EQ(scroll->contentOffset().y, 1000 + 62 - 667);

    // The page arrives: more rows, and it was the last.
    scroll->setContentSize({375, 1500});
    // Observing the content size moves the footer to the new 1500-point end without any further
    // call.
    EXPECT_EQ(prlm->loadMoreView()->frame().y(), 1500);
    // Clearing hasMore before finishing lets the footer switch straight to the all-loaded text.
    prlm->setHasMore(false);
    prlm->didFinishLoadMore();
    EXPECT_EQ(prlm->state(), WPRLMWrapper::Normal);
    EXPECT_EQ(footerText(), "已加载全部");
    EXPECT_FALSE(prlm->loadMoreView()->indicatorView()->isAnimating());
    advance(0.6);
    EXPECT_EQ(scroll->contentInset(), EdgeInsets{});
    // With 1500 of content the offset 395 stays inside the scroll range, so closing the inset
    // leaves it in place.
    EXPECT_EQ(scroll->contentOffset().y, 395);

    // No more pages: a pull past the new end does nothing.
    window->drag({100, 500}, {100, 100});
    EXPECT_EQ(prlm->state(), WPRLMWrapper::Normal);
    EXPECT_EQ(recorder->events.size(), 2u);

    // Content shorter than the list keeps the footer at the list's bottom; load-more off removes it.
    scroll->setContentSize({375, 200});
    // Content of 200 is shorter than the 667-point list, so the footer sits at the list's bottom,
    // y = 667.
    EXPECT_EQ(prlm->loadMoreView()->frame().y(), 667);
    auto footer = prlm->loadMoreView();
    prlm->setEnableLoadMore(false);
    // Turning load-more off drops the footer and takes it out of the view tree.
    EXPECT_EQ(prlm->loadMoreView(), nullptr);
    EXPECT_EQ(footer->superview(), nullptr);
}

TEST_F(WPRLMWrapperTest, TriggerFromCodeSlidesTheHeaderInThenRefreshesOnce)
{
    bool ranPending = false;
    // The posted task has run by the time triggerPullToRefresh returns, so the call runs the
    // loop's pending work first.
    loop().post([&] { ranPending = true; });
    prlm->triggerPullToRefresh();
    EXPECT_TRUE(ranPending);
    // The inset opens by 63 at once while the state is still Normal; after 0.35 s the offset is
    // -64 and the state has moved to Refreshing.
    EXPECT_EQ(scroll->contentInset().top, 63);
    EXPECT_EQ(prlm->state(), WPRLMWrapper::Normal);

    advance(0.35);
    EXPECT_EQ(scroll->contentOffset().y, -64);
    EXPECT_EQ(prlm->state(), WPRLMWrapper::Refreshing);
    EXPECT_EQ(headerText(), "正在刷新");
    EXPECT_EQ(recorder->events, (Events{"willTriggerRefresh", "didTriggerRefresh"}));

    // A second trigger while refreshing neither opens the header further nor reloads.
    prlm->triggerPullToRefresh();
    prlm->triggerRefresh();
    advance(1);
    EXPECT_LE(scroll->contentInset().top, 63);
    // Still only the two messages from the first trigger.
    EXPECT_EQ(recorder->events.size(), 2u);

    prlm->didFinishRefreshing();
    advance(0.6);
    EXPECT_EQ(scroll->contentInset().top, 0);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(recorder->events.size(), 2u);
}
