/*
 * Tests that a tab bar controller sends each tab selection, whether made in code or by tapping a
 * tab, through its subclass hook, its delegate and the child screens' appearance calls. Every
 * participant writes into one shared log, so a single vector shows the order across all of them.
 * The delegate's answer to its "should" query can refuse a tap, leaving the selection unchanged. A
 * second test snapshots a bar and reads pixel colours to check that each item draws the background
 * set for its control state.
 */
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/ControllerTestSupport.h"

using namespace ui;
using uitest::screen;
using Lines = std::vector<std::string>;

namespace {

// Delegate that logs "should <title>" and "did <title>"; allow is the answer to every should
// query, so the test can switch refusals on and off between taps.
struct TabLog : TabBarControllerDelegate {
    uitest::Log log;
    bool allow = true;
    explicit TabLog(uitest::Log l) : log(std::move(l)) {}
    bool tabBarController_shouldSelectViewController(TabBarController&, ViewController& vc) override
    {
        log->push_back("should " + vc.title());
        return allow;
    }
    void tabBarController_didSelectViewController(TabBarController&, ViewController& vc) override
    {
        log->push_back("did " + vc.title());
    }
};

// A subclass hears every selection through the tab bar's call, as a root screen does.
struct Tabs : TabBarController {
    uitest::Log log;
    // Logs before forwarding to the base, so "tabBar N" lands ahead of every entry the selection
    // itself produces.
    void tabBar_didSelectItemAtIndex(TabBar& bar, int index) override
    {
        log->push_back("tabBar " + std::to_string(index));
        TabBarController::tabBar_didSelectItemAtIndex(bar, index);
    }
};

} // namespace

class TabBarControllerTest : public lmtest::Fresh {};

TEST_F(TabBarControllerTest, SelectionsFromCodeAndTapsReachTheDelegate)
{
    auto log = uitest::makeLog();
    auto delegate = std::make_shared<TabLog>(log);
    auto tabs = std::make_shared<Tabs>();
    tabs->log = log;
    tabs->setDelegate(delegate);
    auto a = screen("发现课程", log), b = screen("我的课程", log), c = screen("我的账户", log);
    tabs->setViewControllers({a, b, c});
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    window->setRootViewController(tabs);
    EXPECT_EQ(tabs->selectedViewController(), a);
    EXPECT_EQ(b->tabBarController(), tabs);
    log->clear();

    // With no extended edges, b's view stops at the bar instead of running under it, so its height
    // is 667 minus TabBar::kHeight.
    b->setEdgesForExtendedLayout(RectEdge::None);
    tabs->setSelectedIndex(1);
    // A selection from code never asks the delegate's should query, yet the hook still fires first
    // and "did" comes last, after both appearance pairs.
    EXPECT_EQ(*log, (Lines{"tabBar 1", "我的课程.load", "发现课程.willDisappear", "我的课程.willAppear",
                           "发现课程.didDisappear", "我的课程.didAppear", "did 我的课程"}));
    EXPECT_EQ(tabs->tabBar()->selectedIndex(), 1);
    EXPECT_EQ(b->view()->frame(), (Rect{0, 0, 375, 667 - TabBar::kHeight}));
    log->clear();

    // A tap asks first; a refusal changes nothing.
    lmtest::UIDriver driver;
    // Refused: the tap logs only the query, and the selected index stays 1.
    delegate->allow = false;
    ASSERT_TRUE(driver.tapText("我的账户"));
    EXPECT_EQ(*log, (Lines{"should 我的账户"}));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    delegate->allow = true;
    log->clear();
    ASSERT_TRUE(driver.tapText("我的账户"));
    EXPECT_EQ(log->front(), "should 我的账户");
    EXPECT_EQ(log->back(), "did 我的账户");
    EXPECT_EQ(tabs->selectedViewController(), c);
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(c->isVisible());
}

TEST_F(TabBarControllerTest, ItemsDrawTheirStateStyles)
{
    auto tabs = std::make_shared<TabBarController>();
    auto a = std::make_shared<ViewController>(), b = std::make_shared<ViewController>();
    // Both items get white text on green when selected and gray text on light gray otherwise, with
    // the title shifted 3 points down.
    for (auto& [vc, title] : {std::pair{a, "发现课程"}, std::pair{b, "我的课程"}}) {
        auto item = std::make_shared<TabBarItem>(title, nullptr);
        item->setTitleTextAttributes({Color::white(), Font::systemFont(12)}, ControlState::Selected);
        item->setTitleTextAttributes({Color::gray(109.0 / 255), Font::systemFont(12)}, ControlState::Normal);
        item->setBackgroundImage(Image::filled(Color::hex(0x09BC64)), ControlState::Selected);
        item->setBackgroundImage(Image::filled(Color::gray(246.0 / 255)), ControlState::Normal);
        item->setTitlePositionAdjustment({0, 3});
        vc->setTabBarItem(item);
    }
    tabs->setViewControllers({a, b});
    auto bar = tabs->tabBar();
    bar->setFrame({0, 0, 200, TabBar::kHeight});
    auto image = bar->snapshot(1);
    // Two items share 200 points, so x 5 lies in the selected first tab and x 195 in the second;
    // gray 246/255 is F6 in each channel.
    EXPECT_EQ(image->pixel(5, 5).rgbHex(), 0x09BC64u) << "the selected tab's background";
    EXPECT_EQ(image->pixel(195, 5).rgbHex(), 0xF6F6F6u);
}
