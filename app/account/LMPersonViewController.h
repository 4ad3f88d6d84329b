#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/WLabel.h"
#include "app/kit/WScrollViewController.h"
#include "platform/ui/Button.h"

// The third tab, the learner's hub: a green header with the avatar and the name (or an
// invitation to sign in), then a column of rows into every account screen, the download centre,
// orders, the customer-service contacts, feedback, the survey and settings. The masked phone
// number and the coin balance follow their values live; signed out, the four account rows are
// hidden and the rows below move up. Made by class name by the root tab controller.
// Main thread only.
class LMPersonViewController : public WScrollViewController {
public:
    LMPersonViewController();

    std::optional<std::string> tabBarItemName() const override { return "我的账户"; }
    std::shared_ptr<ui::Image> tabBarImage() const override;
    std::shared_ptr<ui::Image> selectedTabBarImage() const override;
    std::string logViewName() const override { return "AccountPage"; }
    bool hideNavigationBar() const override { return true; }
    bool hasPZNavigationBar() const override { return false; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    // The row titled so, or null.
    std::shared_ptr<ui::Button> row(const std::string& title) const;
    void reloadLoginView();
    std::shared_ptr<ui::Button> commonButtonWithIndicator(bool indicator);
    void setupLoginView();
    void addRowLabels();
    void userAction();
    void gotoMsgCenter();
    void gotoDownloadCenter();
    void callHotline();
    // Lays the rows out from "消息中心" down, each group 5 points under the one above.
    void placeLowerRows();

    std::shared_ptr<ui::View> m_loginView;
    std::shared_ptr<ui::Button> m_userBtn;
    std::shared_ptr<WLabel> m_nameLabel;
    std::shared_ptr<WLabel> m_phoneLabel, m_balanceLabel, m_hotlineLabel;
    // The thirteen rows, top to bottom.
    std::vector<std::shared_ptr<ui::Button>> m_rows;
};
