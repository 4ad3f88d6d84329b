/*
 * Checks WViewController inside a WNavigationController: its own navigation bar with a generated
 * back button, the page-view hook fired on every appearance, one progress overlay shared by
 * loading and hints, a back button that calls the screen's dismiss, and the centring of
 * PZNavigationBarLabel_. showInWindow wraps the screen in a new navigation controller as the root
 * of a new key window and advances one turn so appearance callbacks run.
 */
#include "app/kit/WNavigationController.h"
#include "app/kit/WViewController.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace {

// Registered by name; with no override, its page name is its class name.
class WVCTestPlainScreen : public WViewController {};

class BarScreen : public WViewController {
public:
    bool hasPZNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    std::string logViewName() const override { return "BarPage"; }
};

// A screen that does its own tidying on the way out, then leaves as any screen does.
class OwnDismissScreen : public WViewController {
public:
    int dismissals = 0;
    bool autoGenerateBackBarButtonItem() const override { return true; }
    void dismiss() override
    {
        ++dismissals;
        WViewController::dismiss();
    }
};


class WViewControllerTest : public lmtest::Fresh {
protected:
    std::shared_ptr<WNavigationController> showInWindow(std::shared_ptr<ui::ViewController> root)
    {
        auto nav = std::make_shared<WNavigationController>();
        nav->init();
        nav->initWithRootViewController(std::move(root));
        window = std::make_shared<ui::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        advance(1);
        return nav;
    }
    std::shared_ptr<ui::Window> window;
};

} // namespace

LM_REGISTER_CLASS(ui::ViewController, WVCTestPlainScreen);

TEST_F(WViewControllerTest, OwnBarCarriesTheGeneratedBackButtonAndTheStackItemStaysEmpty)
{
    auto screen = std::make_shared<BarScreen>();
    showInWindow(screen);
    // The bar is 64 points tall and as wide as the screen's view.
    ASSERT_TRUE(screen->pzNavigationBar());
    EXPECT_EQ(screen->pzNavigationBar()->frame().size.height, 64);
    EXPECT_EQ(screen->pzNavigationBar()->frame().size.width, screen->view()->bounds().size.width);
    // The generated back button goes on wNavigationItem, which the own bar shows, so the stack's
    // navigationItem keeps no left item.
    ASSERT_TRUE(screen->wNavigationItem()->leftBarButtonItem());
    EXPECT_TRUE(screen->wNavigationItem()->leftBarButtonItem()->customView());
    EXPECT_FALSE(screen->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(screen->view()->backgroundColor(), ui::Color::white());
}

TEST_F(WViewControllerTest, EveryAppearanceLogsOnePageViewUnderItsPageName)
{
    std::vector<std::string> pages;
    // The hook collects each page name in the order the appearances happen.
    WViewController::setPageViewHook([&](const std::string& page) { pages.push_back(page); });
    auto root = std::make_shared<WVCTestPlainScreen>();
    auto nav = showInWindow(root);
    EXPECT_EQ(root->logViewName(), "WVCTestPlainScreen");

    nav->pushViewController(std::make_shared<BarScreen>(), false);
    advance(1);
    nav->popViewControllerAnimated(false);
    advance(1);
    // Popping back shows the root again, so it is logged a second time.
    EXPECT_EQ(pages, (std::vector<std::string>{"WVCTestPlainScreen", "BarPage", "WVCTestPlainScreen"})) << "shown again, logged again";
}

TEST_F(WViewControllerTest, HintAndLoadingShareOneOverlayAndAnEmptyHintRemovesIt)
{
    auto screen = std::make_shared<WVCTestPlainScreen>();
    showInWindow(screen);
    screen->showLoading(std::string("加载中"));
    auto loading = ui::ProgressHUD::HUDForView(screen->view());
    ASSERT_TRUE(loading);
    // The hint reuses the loading overlay and replaces its details text.
    screen->showHint("网络不给力!", 1);
    EXPECT_EQ(ui::ProgressHUD::HUDForView(screen->view()), loading) << "the hint takes over the loading overlay";
    EXPECT_EQ(loading->detailsLabelText(), "网络不给力!");
    // With a one-second hint, 1.5 seconds is enough for the overlay to go away.
    advance(1.5);
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(screen->view()));

    screen->showLoading(std::nullopt);
    // An empty hint removes the loading overlay within half a second.
    screen->showHint("", 1);
    advance(0.5);
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(screen->view()));
}

TEST_F(WViewControllerTest, TheGeneratedBackButtonSendsTheScreensOwnDismiss)
{
    auto nav = showInWindow(std::make_shared<WVCTestPlainScreen>());
    auto screen = std::make_shared<OwnDismissScreen>();
    nav->pushViewController(screen, false);
    lmtest::UIDriver ui(window);
    // Playing frames until idle lets the push finish before the back button is read.
    ui.playFramesUntilIdle();
    auto back = screen->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(back && back->customView());
    ASSERT_TRUE(ui.tap(back->customView()));
    ui.playFramesUntilIdle();
    EXPECT_EQ(screen->dismissals, 1);
    // The override calls the base dismiss, and that call pops the screen.
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "the override's call to the base still pops";
}

TEST_F(WViewControllerTest, ABarLabelStaysCentredOnItsParentsHeightWhereverItsFrameIsPut)
{
    auto bar = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 44});
    auto label = std::make_shared<PZNavigationBarLabel_>();
    label->setFrame({10, 3, 100, 20});
    EXPECT_EQ(label->frame(), (ui::Rect{10, 3, 100, 20})) << "without a parent the frame is taken as given";
    bar->addSubview(label);
    label->setFrame({30, 0, 120, 18});
    // In a bar 44 points tall, an 18-point label gets y = (44 − 18) / 2 = 13, whatever y the frame
    // was given.
    EXPECT_EQ(label->frame(), (ui::Rect{30, 13, 120, 18}));
}
