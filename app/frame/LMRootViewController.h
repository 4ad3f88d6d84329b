#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/catalog/LMRootNoticeBar.h"
#include "app/kit/UIViewController+Navigation.h"
#include "platform/core/Lifetime.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBarController.h"

// The screen behind "lm://root": the discover, my-courses and account tabs, created by class
// name; the reminder bar above the tab bar of the first tab while the learner is signed in.
//   URLAction::open("lm://root");
// Lives for the whole run at the bottom of the navigation stack. Main thread only.
class LMRootViewController : public ui::TabBarController, public WNavigationHooks, public WRoutable {
public:
    enum Tab { Discover = 0, MyCourse = 1, MyAccount = 2 };

    // Tab roots in tab order; classes not in the program are left out.
    virtual std::vector<std::string> viewControllerClassNames() const;
    // The class of the reminder bar; no bar while it is not in the program.
    virtual std::string noticeBarClassName() const { return "LMNoticeBar"; }

    bool hideNavigationBar() const override { return true; }

    void viewDidLoad() override;
    // The first appearance ends the launch: WLoadingDidFinishNotificationName is posted.
    void viewDidAppear(bool animated) override;
    // Every selection, from a tap or from code: the bar shows on the first tab only.
    void tabBar_didSelectItemAtIndex(ui::TabBar& bar, int index) override;

private:
    void setupTabs();
    void addHairline();
    void setupNoticeBar();
    void noticeBarTapped();
    // A list of the first tab under the shown bar ends above it.
    void insetListsUnderBar();
    void observeDownloadManager();

    std::shared_ptr<LMRootNoticeBar> m_noticeBar;
    double m_barInset = 0;
    std::vector<std::weak_ptr<ui::ScrollView>> m_insetLists;
    bool m_appeared = false;
    core::Lifetime m_lifetime;
};
