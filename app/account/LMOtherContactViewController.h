#pragma once

#include <string>

#include "app/kit/WListTableViewController.h"
#include "platform/ui/MailComposeViewController.h"

// Other contacts behind "lm://other_contact": the official microblog page, the messaging
// official account (its name copied), the support mailbox (the mail composer) and the hotline.
// Main thread only.
class LMOtherContactViewController : public WListTableViewController, public ui::MailComposeViewControllerDelegate {
public:
    std::string title() const override { return "其他联系方式"; }
    bool autoGenerateBackBarButtonItem() const override { return true; }

    void viewDidLoad() override;
    void mailComposeController_didFinishWithResult(ui::MailComposeViewController& controller, ui::MailComposeResult result,
                                                   const std::optional<std::string>& error) override;

private:
    void displayComposerSheet();
};
