#pragma once

#include <memory>
#include <string>

#include "app/kit/WListTableViewController.h"

// The settings screen behind "lm://setting": the course-reminder and push switches, a note on
// the system's notification settings, and the about row. Both switches show the state last
// chosen, kept in the setting store (on until first turned off); only a turn of a switch reaches
// the push channel, never a tap on the row around it.
//   URLAction::open("lm://setting");
// Main thread only.
class LMSettingViewController : public WListTableViewController {
public:
    std::string title() const override { return "设置"; }
    bool hasPZNavigationBar() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }

    void viewDidLoad() override;
    // Drops the rows, then pops.
    void dismiss() override;

private:
    std::vector<std::shared_ptr<WTableSection>> generateTableData();
};
