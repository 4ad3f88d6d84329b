#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/commerce/LMSubmitCellItem.h"
#include "app/kit/LMRequestGate.h"
#include "app/kit/WListTableViewController.h"
#include "platform/core/Json.h"
#include "platform/net/HttpClient.h"

// What the paid and the free sign-up confirmations share: the route's "courseId" and
// "complete", the course summary ("course/app/pay.json" on the course site) that fills the
// form, the bound-phone check, and the success path that runs "complete" once and closes.
//   class LMFreeSubmitViewController : public LMSubmitFormViewController { ... };
// Main thread only. Each pull rebuilds the whole form; only the latest summary is shown.
class LMSubmitFormViewController : public WListTableViewController {
public:
    using Complete = std::function<void()>;

    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;
    std::string title() const override { return "确认报名"; }
    std::string logViewName() const override { return "ApplyConfirmPage"; }
    bool enablePullToRefresh() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }

    void viewDidLoad() override;
    void scrollView_didTriggerPullToRefresh(ui::ScrollView& scrollView, WPRLMWrapper& driver) override;
    // The server's refusal text as a hint; a refusal without one still says the sign-up failed.
    void showRefusal(const core::Json& message);

protected:
    const std::string& courseId() const { return m_courseId; }
    // The form's rows for a summary.
    virtual Items formRows(const core::Json& data, const std::shared_ptr<LMSubmitCellItem>& course) = 0;
    // The summary came back with an error text (or the request failed).
    virtual void summaryFailed(const std::string& error);
    // The bound phone; without one a hint asks to bind it first and nothing comes back.
    std::optional<std::string> boundPhoneOrHint();
    // The submit button row whose callback runs submit with the course row.
    std::shared_ptr<WTableViewCellItem> submitRow(std::function<void(LMSubmitFormViewController&)> submit);
    // A transport failure of a submission.
    void submissionUnreachable() { showHint("网络不好", 1); }
    // "报名成功"; a second later "complete" runs (once, if given) and the screen closes, unless the
    // learner left first: then "complete" runs as the screen goes.
    void submissionSucceeded();
    // Starts a submission: false while one is out or after one succeeded (the screen is
    // closing), so however fast the taps one confirmation sends one sign-up.
    bool beginSubmission();
    // Drops what the screen shows while a submission runs, and gives the screen back.
    virtual void setSubmitting(bool submitting);
    // A completion that ends the submission first and holds the screen weakly.
    net::Completion submissionCompletion(
        std::function<void(LMSubmitFormViewController&, const core::Json& reply)> done);

private:
    std::string m_courseId;
    Complete m_complete;
    // Counts summary requests; a reply applies only while its request is the latest.
    uint64_t m_generation = 0;
    // Open again only after a failed submission.
    LMRequestGate m_submission;
};
