#pragma once

#include <string>

#include "app/kit/WListTableViewController.h"

// The profile behind "lm://profile": the learner's avatar and nickname, and the sign-out
// button. After signing out it shows "退出登录" and returns to the Me tab a second later.
//   URLAction::open("lm://profile");
// Main thread only.
class LMProfileViewController : public WListTableViewController {
public:
    std::string title() const override { return "我的账户"; }
    bool autoGenerateBackBarButtonItem() const override { return true; }

    void viewDidLoad() override;
    // Rebuilt each time, so a changed avatar or name shows on return.
    void viewDidAppear(bool animated) override;

private:
    Items generateItems();
};
