#include "app/kit/WNavigationController.h"
#include "app/kit/WViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

class WVCTestPlainScreen : public WViewController {};

namespace {

class BarScreen : public WViewController {
public:
    bool hasPZNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    std::string logViewName() const override { return "BarPage"; }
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

TEST_F(WViewControllerTest, OwnBarCarriesTheGeneratedBackButtonAndTheStackItemStaysEmpty)
{
    auto screen = std::make_shared<BarScreen>();
    showInWindow(screen);
    ASSERT_TRUE(screen->pzNavigationBar());
    EXPECT_EQ(screen->pzNavigationBar()->frame().size.height, 64);
    EXPECT_EQ(screen->pzNavigationBar()->frame().size.width, screen->view()->bounds().size.width);
    ASSERT_TRUE(screen->wNavigationItem()->leftBarButtonItem());
    EXPECT_TRUE(screen->wNavigationItem()->leftBarButtonItem()->customView());
    EXPECT_FALSE(screen->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(screen->view()->backgroundColor(), ui::Color::white());
}

TEST_F(WViewControllerTest, EveryAppearanceLogsOnePageViewUnderItsPageName)
{
    std::vector<std::string> pages;
    WViewController::setPageViewHook([&](const std::string& page) { pages.push_back(page); });
    auto root = std::make_shared<WVCTestPlainScreen>();
    auto nav = showInWindow(root);
    EXPECT_EQ(root->logViewName(), "WVCTestPlainScreen");

    nav->pushViewController(std::make_shared<BarScreen>(), false);
    advance(1);
    nav->popViewControllerAnimated(false);
    advance(1);
    EXPECT_EQ(pages, (std::vector<std::string>{"WVCTestPlainScreen", "BarPage", "WVCTestPlainScreen"})) << "shown again, logged again";
}

TEST_F(WViewControllerTest, HintAndLoadingShareOneOverlayAndAnEmptyHintRemovesIt)
{
    auto screen = std::make_shared<WVCTestPlainScreen>();
    showInWindow(screen);
    screen->showLoading(std::string("加载中"));
    auto loading = ui::ProgressHUD::HUDForView(screen->view());
    ASSERT_TRUE(loading);
    screen->showHint("网络不给力!", 1);
    EXPECT_EQ(ui::ProgressHUD::HUDForView(screen->view()), loading) << "the hint takes over the loading overlay";
    EXPECT_EQ(loading->detailsLabelText(), "网络不给力!");
    advance(1.5);
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(screen->view()));

    screen->showLoading(std::nullopt);
    screen->showHint("", 1);
    advance(0.5);
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(screen->view()));
}
