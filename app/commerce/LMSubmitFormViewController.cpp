/*
 * Carries a sign-up confirmation from route to result for its subclasses. The route gives courseId
 * and complete. Each pull posts the course summary; a reply whose generation is stale is dropped,
 * and otherwise formRows rebuilds the whole list from it and from an LMSubmitCellItem made from
 * the same data. A submission runs through submitRow, which skips taps while m_submission is
 * sending, then through beginSubmission, then through a request whose callback comes from
 * submissionCompletion; showRefusal, a transport error or submissionSucceeded ends it.
 */
#include "app/commerce/LMSubmitFormViewController.h"

#include "app/Classes/Session/WUser.h"
#include "app/commerce/LMSubmitBtnCellItem.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/ui/TableView.h"

void LMSubmitFormViewController::initWithNavigatorURL(const std::string& url, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    WListTableViewController::initWithNavigatorURL(url, query);
    // When RouteQuery::text gives nothing, courseId is empty and is still posted.
    m_courseId = RouteQuery::text(query, "courseId").value_or("");
    m_complete = core::at(query, "complete").callback<void()>();
}

void LMSubmitFormViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    tableView()->setBackgroundColor(WColorWithHex(0xF0F0F0));
    tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The first summary comes through the same pull-to-refresh path as later pulls.
    reloadThroughPullToRefresh();
}

void LMSubmitFormViewController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper&)
{
    LM_ASSERT_MAIN();
    const uint64_t generation = ++m_generation;
    const auto weak = weakSelf<LMSubmitFormViewController>();
    LMHTTPManager::baseManager()->POST(
        "course/app/pay.json", {{"courseId", m_courseId}},
        LMEnvelopeHandler(core::guarded(weak, [this, generation](auto&, const core::Json& data, const std::optional<std::string>& error) {
            // With pulls 1 and then 2, m_generation is 2 when reply 1 arrives, so reply 1 is
            // dropped and leaves the refresh indicator to reply 2.
            if (generation != m_generation)
                return;
            prlmWrapper()->didFinishRefreshing();
            if (error) {
                summaryFailed(*error);
                return;
            }
            setOneDItems(formRows(data, WObject::create<LMSubmitCellItem>(data)));
        })));
}

void LMSubmitFormViewController::summaryFailed(const std::string& error) { showHint(error, 1); }

void LMSubmitFormViewController::showRefusal(const core::Json& message)
{
    LM_ASSERT_MAIN();
    // Opens the gate again so the learner can retry after a refusal.
    m_submission.end();
    const std::string text = core::asText(message);
    showHint(text.empty() ? "报名失败" : text, 1);
}

std::optional<std::string> LMSubmitFormViewController::boundPhoneOrHint()
{
    std::string phone = WUser::sharedInstance()->cellphone();
    if (phone.empty()) {
        showHint("请先绑定手机号", 1);
        return std::nullopt;
    }
    return phone;
}

std::shared_ptr<WTableViewCellItem> LMSubmitFormViewController::submitRow(std::function<void(LMSubmitFormViewController&)> submit)
{
    const auto weak = weakSelf<LMSubmitFormViewController>();
    return std::make_shared<LMSubmitBtnCellItem>()->applyActionBlock(
        core::guarded(weak, [submit = std::move(submit)](LMSubmitFormViewController& screen, auto&, auto&) {
            // A tap while a sign-up is out (or done) asks nothing again: no hints, no recharge.
            if (!screen.m_submission.isSending())
                submit(screen);
        }));
}

bool LMSubmitFormViewController::beginSubmission()
{
    // A refused begin shows no overlay.
    if (!m_submission.begin())
        return false;
    setSubmitting(true);
    return true;
}

void LMSubmitFormViewController::setSubmitting(bool submitting)
{
    if (submitting)
        showLoading(std::nullopt, true);
    else
        hideLoading(false);
}

net::Completion LMSubmitFormViewController::submissionCompletion(
    std::function<void(LMSubmitFormViewController&, const core::Json& reply)> done)
{
    const auto weak = weakSelf<LMSubmitFormViewController>();
    return core::guarded(weak, [done = std::move(done)](LMSubmitFormViewController& screen, auto&, const std::optional<core::Json>& reply,
                                                        const auto& error) {
        // The overlay goes in every case, before either branch.
        screen.setSubmitting(false);
        if (error) {
            // Only a transport error reopens the gate here; when there is a reply, done decides
            // through showRefusal or submissionSucceeded.
            screen.m_submission.end();
            screen.submissionUnreachable();
            return;
        }
        // A missing reply reaches done as a default Json.
        done(screen, reply.value_or(core::Json()));
    });
}

void LMSubmitFormViewController::submissionSucceeded()
{
    LM_ASSERT_MAIN();
    showHint("报名成功", 0.8);
    // Once: the opener reloads on it, and a second sign-up screen must not run it again.
    closeAfterSuccess(1, std::exchange(m_complete, nullptr));
}
