#pragma once

#include <memory>
#include <string>

#include "app/commerce/LMSubmitFormViewController.h"

// The confirmation of a sign-up for a paid course, paid with study coins: the course, the phone
// that class reminders go to and, when printed materials are sent, the delivery address. The
// course detail opens it:
//   URLAction::openWithQuery("lm://purchase", {{"courseId", "1024"}, {"complete", complete}});
// Submitting checks the bound phone, the address and the balance first; a balance below the
// price opens the recharge screen instead. A failed summary closes the screen. Main thread only.
class LMPurchaseCourseViewController : public LMSubmitFormViewController {
public:
    // The sign-up text sent as "json": the phone, the price as its number text and, with
    // materials, the address object.
    static std::string signUpText(const std::string& mobile, const LMSubmitCellItem& course, const core::Json& address);

    void didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                         const std::optional<ui::IndexPath>& indexPath) override;
    // The base overlay, and the whole navigation view takes no touches while it shows.
    void showLoading(bool animated);
    void hideLoading(bool animated);

protected:
    Items formRows(const core::Json& data, const std::shared_ptr<LMSubmitCellItem>& course) override;
    void summaryFailed(const std::string& error) override;
    void setSubmitting(bool submitting) override;

private:
    void submit(const LMSubmitCellItem& course, bool materials);
};
