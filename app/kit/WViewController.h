#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/UIViewController+Navigation.h"
#include "platform/core/Lifetime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

// The screen's own navigation bar; it takes the global bar appearance set at launch.
class WNavigationBar : public ui::NavigationBar {
public:
    using ui::NavigationBar::NavigationBar;
};

class _PZNavigationBarItem : public ui::NavigationItem {
public:
    using ui::NavigationItem::NavigationItem;
};

// A title label for a navigation bar: wherever its frame is put, it stays centred on its
// parent's height.
class PZNavigationBarLabel_ : public ui::Label {
public:
    using ui::Label::Label;
    void setFrame(const ui::Rect& frame) override;
};

// The base of every screen the navigator opens: the route initialiser, a white view that does
// not extend under the bars, an optional bar of its own, an optional back button, status-bar
// and orientation rules, a page view logged each time it is shown.
//   class LMAboutScreen : public WViewController { bool autoGenerateBackBarButtonItem() const override { return true; } };
// Main thread only.
class WViewController : public ui::ViewController, public WNavigationHooks, public WRoutable {
public:
    std::shared_ptr<ui::NavigationItem> navigationItem() override;
    // The item shown on the screen's own bar.
    std::shared_ptr<ui::NavigationItem> wNavigationItem();
    const std::shared_ptr<WNavigationBar>& pzNavigationBar() const { return m_pzNavigationBar; }
    void setPzNavigationBar(std::shared_ptr<WNavigationBar> bar) { m_pzNavigationBar = std::move(bar); }

    virtual bool hasPZNavigationBar() const { return false; }
    virtual double pzNavigationBarHeight() const { return 64; }
    // The view's bounds less the own bar's height at the top: where a screen's content goes.
    ui::Rect boundsUnderPZNavigationBar();
    // Null: the generated back button shows the bundle image "nav_back".
    virtual std::shared_ptr<ui::Image> backButtonImageForState(unsigned state) const { return nullptr; }

    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::Default; }
    ui::StatusBarAnimation preferredStatusBarUpdateAnimation() const override { return ui::StatusBarAnimation::Slide; }
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMask::Portrait; }

    // The tab hooks: the title is the tab item's name unless a screen says otherwise.
    std::string title() const override;
    virtual std::optional<std::string> tabBarItemName() const { return std::nullopt; }
    virtual std::shared_ptr<ui::Image> tabBarImage() const { return nullptr; }
    virtual std::shared_ptr<ui::Image> selectedTabBarImage() const { return nullptr; }
    // The page name logged when the screen is shown: the registered class name unless overridden.
    virtual std::string logViewName() const;
    // Where each shown screen's page name, and the events the kit's own screens report, go; the
    // log manager fills both when it starts. Until then reports go nowhere.
    using PageViewHook = std::function<void(const std::string& pageName)>;
    using EventHook = std::function<void(const std::string& event)>;
    static void setPageViewHook(PageViewHook hook);
    static void setEventHook(EventHook hook);
    static void reportPageView(const std::string& pageName);
    static void reportEvent(const std::string& event);

    // What the generated back button sends; screens that must tidy up or report on the way out
    // override it.
    virtual void dismiss() { Navigation::pzDismissViewControllerAnimated(*this, true); }
    // dismiss, only while the screen is the one shown: a learner who left first is not taken a
    // screen further back. False when nothing was closed.
    bool dismissIfOnTop();
    // After a success the screen closes itself `seconds` later (dismissIfOnTop), running `report`
    // first: what the opener must learn. A learner who leaves before then has `report` run as the
    // screen leaves its stack. Either way it runs once.
    // A screen being dragged back when its close falls due is left to the drag; put back, it
    // closes then.
    void closeAfterSuccess(double seconds, std::function<void()> report = {});
    // Hints and loading over hudView() (one overlay shared by both).
    void showHint(const std::string& text, double seconds);
    void showLoading(const std::optional<std::string>& text, bool animated = true);
    void hideLoading(bool animated);

    // The view hints and loading lie over: the screen's own, or a view of it that turns with a
    // full-screen player, so they read along the picture.
    virtual std::shared_ptr<ui::View> hudView() { return view(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void willMoveToParentViewController(ui::ViewController* parent) override;
    void viewDidDisappear(bool animated) override;

protected:
    // Subscriptions that end with the screen.
    core::Lifetime m_lifetime;

private:
    void reportSuccess();
    void closeOnceLetGo();

    std::shared_ptr<ui::NavigationItem> m_navigationItem;
    std::shared_ptr<ui::NavigationItem> m_wNavigationItem;
    std::shared_ptr<WNavigationBar> m_pzNavigationBar;
    // What a success still has to tell the opener (closeAfterSuccess).
    std::function<void()> m_successReport;
};

// The hint and loading extension of every view controller.
namespace ProgressHUD {
void showHint(ui::ViewController& screen, const std::string& text, double seconds);
void showLoading(ui::ViewController& screen, const std::optional<std::string>& text, bool animated);
void hideLoading(ui::ViewController& screen, bool animated);
} // namespace ProgressHUD
