/*
 * Drives the paged guide screen and the one-image guide screen through the navigator, and checks
 * which pages and events they log, what they show and when they close. SetUp builds a navigation
 * stack with a registered root screen at the bottom. It also installs page-view and event hooks
 * that push every reported name into two vectors, which the helpers then read. openPaged puts the
 * image list in the query under guideImages, or leaves the key out for a null Json. It opens the
 * guide and advances the clock one step so the pushed screen is laid out before any check.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "app/kit/WGuideViewController.h"
#include "app/kit/WNavigationController.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WNewGuideViewController.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace {

class GuideTestRoot : public WViewController {};
LM_REGISTER_CLASS(ui::ViewController, GuideTestRoot);

class WGuideViewControllerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        // Both hooks capture this, so names go into this fixture's vectors, and only names
        // reported after SetUp are seen.
        WViewController::setPageViewHook([this](const std::string& page) { pages.push_back(page); });
        WViewController::setEventHook([this](const std::string& event) { events.push_back(event); });
        nav = WNavigator::navigator();
        nav->urlMap().add("lm://root", "GuideTestRoot");
        nav->urlMap().add("lm://guide", "WGuideViewController");
        nav->urlMap().add("lm://new_guide", "WNewGuideViewController");
        // Opening the root first and advancing lets the window get its root controller; the cast
        // below needs that to be a WNavigationController, and every stack check later relies on
        // it.
        URLAction::open("lm://root");
        advance(1);
        stack = std::dynamic_pointer_cast<WNavigationController>(nav->window()->rootViewController());
        ASSERT_TRUE(stack);
    }
    std::shared_ptr<WGuideViewController> openPaged(const core::Json& images)
    {
        core::ValueMap query;
        // A null Json leaves guideImages out of the query altogether rather than sending an empty
        // list.
        if (!images.is_null())
            query["guideImages"] = core::Value(images);
        // dynamic_pointer_cast yields null when the opened controller is not a
        // WGuideViewController, so callers assert on the result.
        auto guide = std::dynamic_pointer_cast<WGuideViewController>(URLAction::openWithQuery("lm://guide", query, false));
        advance(1);
        return guide;
    }
    // Whether the page was reported since the last ask.
    bool pageViewBegan(const std::string& page)
    {
        // Clearing after each ask makes the answer mean "reported since the previous call": a page
        // shown once and asked about twice answers true, then false.
        const bool began = std::count(pages.begin(), pages.end(), page) > 0;
        pages.clear();
        return began;
    }
    size_t eventCount(const std::string& name) const { return size_t(std::count(events.begin(), events.end(), name)); }
    // Only the top controller is checked, so this is false once the guide has popped.
    bool guideOnTop() const { return std::dynamic_pointer_cast<WGuideViewController>(stack->topViewController()) != nullptr; }

    std::shared_ptr<WNavigator> nav;
    std::shared_ptr<WNavigationController> stack;
    std::vector<std::string> pages, events;
};

} // namespace

TEST_F(WGuideViewControllerTest, EachPageLogsItsViewAsItBecomesCurrent)
{
    // Three images give a content width of three view widths. The page changes once the offset
    // passes half a page, so 0.4 w stays on page 1 and 0.6 w moves to page 2. Logged names count
    // from 1, while currentPage counts from 0.
    auto guide = openPaged(core::Json::array({"banner0", "banner_class0", "banner0"}));
    ASSERT_TRUE(guide);
    const double w = guide->view()->bounds().width();
    EXPECT_EQ(lmtest::viewIn<ui::ScrollView>(guide->view())->contentSize().width, 3 * w);
    EXPECT_EQ(lmtest::viewIn<ui::PageControl>(guide->view())->numberOfPages(), 3);
    EXPECT_TRUE(pageViewBegan("StartPage1")) << "the first page counts as it is shown";

    lmtest::viewIn<ui::ScrollView>(guide->view())->setContentOffset({w * 0.4, 0}, false);
    EXPECT_FALSE(pageViewBegan("StartPage1")) << "still the first page: not logged again";
    lmtest::viewIn<ui::ScrollView>(guide->view())->setContentOffset({w * 0.6, 0}, false);
    EXPECT_EQ(lmtest::viewIn<ui::PageControl>(guide->view())->currentPage(), 1);
    EXPECT_TRUE(pageViewBegan("StartPage2"));
    lmtest::viewIn<ui::ScrollView>(guide->view())->setContentOffset({w * 2, 0}, false);
    EXPECT_TRUE(pageViewBegan("StartPage3"));
    // Only three pages exist, so the last offset never logs a fourth.
    EXPECT_FALSE(pageViewBegan("StartPage4"));
    EXPECT_TRUE(guideOnTop());
}

TEST_F(WGuideViewControllerTest, DraggingMoreThanFivePointsPastTheLastPageClosesOnce)
{
    // Two runs fall on either side of the threshold: 5 points past the last page's offset of 2 w
    // is not enough to close, and 6 points is.
    for (double past : {5.0, 6.0}) {
        auto guide = openPaged(core::Json::array({"banner0", "banner_class0", "banner0"}));
        ASSERT_TRUE(guide);
        const double w = guide->view()->bounds().width();
        // The drag goes on after the close began: still one event, one close.
        for (double back : {0.0, 1.0, 0.0})
            lmtest::viewIn<ui::ScrollView>(guide->view())->setContentOffset({w * 2 + past - back, 0}, false);
        advance(1);
        // Only the 6-point run closes: one GuideNextClick, the guide popped, and the root alone
        // left on the stack. The 5-point run keeps two controllers, with the guide on top.
        const bool closes = past > 5;
        EXPECT_EQ(eventCount("GuideNextClick"), closes ? 1u : 0u) << past;
        EXPECT_EQ(guideOnTop(), !closes) << past;
        EXPECT_EQ(stack->viewControllers().size(), closes ? 1u : 2u) << past;
        // A guide left open is popped by hand, so the next run starts from the root alone.
        if (!closes)
            stack->popViewControllerAnimated(false);
        advance(1);
    }
}

TEST_F(WGuideViewControllerTest, WithoutImagesOnlyTheEnterButtonShowsAndItCloses)
{
    // With no images there are zero pages, the scroll view is empty, and no page view is logged.
    auto guide = openPaged(core::Json());
    ASSERT_TRUE(guide);
    EXPECT_EQ(lmtest::viewIn<ui::PageControl>(guide->view())->numberOfPages(), 0);
    EXPECT_TRUE(lmtest::viewIn<ui::ScrollView>(guide->view())->subviews().empty());
    EXPECT_FALSE(pageViewBegan("StartPage1"));
    // Any offset at all: there is no page to drag past.
    lmtest::viewIn<ui::ScrollView>(guide->view())->setContentOffset({400, 0}, false);
    advance(1);
    EXPECT_TRUE(guideOnTop());
    EXPECT_EQ(eventCount("GuideNextClick"), 0u);

    // This guide can only be closed by its button. UIDriver finds the button by its title and
    // plays frames until the pop has finished.
    lmtest::UIDriver ui;
    ASSERT_TRUE(ui.tapText("立即加入"));
    ui.playFramesUntilIdle();
    EXPECT_FALSE(guideOnTop());
}

TEST_F(WGuideViewControllerTest, TheOneImageGuideClosesByItsButtonOnlyAndDrawsFullScreen)
{
    // The one-image guide is opened with an empty query. After the first frames, its image view
    // fills the bounds, and its button is 220 by 50 points with its bottom edge 80 points above
    // the view's bottom.
    auto guide = std::dynamic_pointer_cast<WNewGuideViewController>(URLAction::openWithQuery("lm://new_guide", {}, false));
    ASSERT_TRUE(guide);
    lmtest::UIDriver ui;
    ui.playFramesUntilIdle();
    ASSERT_TRUE(lmtest::viewIn<ui::ImageView>(guide->view())->image()) << "the bundle's guide picture";
    EXPECT_EQ(lmtest::viewIn<ui::ImageView>(guide->view())->frame(), guide->view()->bounds());
    const ui::Rect button = ui.findText("立即体验")->frame();
    EXPECT_EQ(button.size, (ui::Size{220, 50}));
    EXPECT_EQ(button.maxY(), guide->view()->bounds().height() - 80);
    // The PNG is written under the test's home folder; only the success of the write is checked.
    EXPECT_TRUE(ui.writePNG(home() / "new-guide.png"));

    // A horizontal drag that starts 5 points from the left edge must leave the guide on top.
    nav->window()->drag({5, 300}, {300, 300});
    ui.playFramesUntilIdle();
    EXPECT_EQ(stack->topViewController(), guide) << "no drag back";
    ASSERT_TRUE(ui.tapText("立即体验"));
    ui.playFramesUntilIdle();
    EXPECT_NE(stack->topViewController(), guide);
}
