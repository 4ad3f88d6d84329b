#pragma once

#include <memory>
#include <vector>

#include "platform/ui/TabBar.h"
#include "platform/ui/ViewController.h"

namespace ui {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    // Asked before a tap on a tab selects it.
    virtual bool tabBarController_shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    // Told of every selection: taps and setSelectedIndex alike.
    virtual void tabBarController_didSelectViewController(TabBarController&, ViewController&) {}
};

// Screens side by side behind a tab bar: the selected screen's view fills the area above the
// bar. A tap on a tab asks the delegate, then selects; a selection from code (setSelectedIndex,
// setSelectedViewController) goes through the same tabBar_didSelectItemAtIndex, which a subclass
// may override (calling this one), and the delegate is told of either. Switching tabs is not
// animated: the old screen gets viewWillDisappear, the new one viewWillAppear, then the two
// did-calls.
//   auto tabs = std::make_shared<TabBarController>();
//   tabs->setViewControllers({discover, courses, me});  tabs->setSelectedIndex(1);
// Each screen's tabBarItem() is its tab. Main thread only.
class TabBarController : public ViewController, public TabBarDelegate {
public:
    TabBarController() = default;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_controllers; }
    // The selection stays where it was when it still exists, else goes to the first tab.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);

    // -1 while there are no tabs.
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);

    const std::shared_ptr<TabBar>& tabBar();

    void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<TabBarControllerDelegate> delegate() const { return m_delegate.lock(); }

    // A screen changed its tab item.
    void tabBarItemsDidChange();

    void loadView() override;
    bool tabBar_shouldSelectItemAtIndex(TabBar&, int index) override;
    // Shows the tab and tells the delegate; every selection passes here.
    void tabBar_didSelectItemAtIndex(TabBar&, int index) override;

protected:
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;

private:
    void show(int index);
    void layoutContent();
    Rect contentFrame() const;

    std::vector<std::shared_ptr<ViewController>> m_controllers;
    int m_selected = -1;
    std::shared_ptr<TabBar> m_tabBar;
    std::weak_ptr<TabBarControllerDelegate> m_delegate;
};

} // namespace ui
