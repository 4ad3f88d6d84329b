/*
 * Loads and shows the learner's expired courses. viewDidLoad styles the table and starts
 * pull-to-refresh, whose handler sends "mycourse.json" with "expire". If its request is still the
 * latest, the reply goes to didLoad. didLoad either hands the error to MyCourses::showFailure or
 * replaces the rows with one greyed row per entry of "expireCourses". Both paths end the refresh
 * so the header closes, and the reload row's button goes back through pull-to-refresh.
 */
#include "app/catalog/LMExpiredCoruseListViewController.h"

#include "app/catalog/LMExpiredCourseListItem.h"
#include "app/catalog/LMIndexFailCellItem.h"
#include "app/catalog/LMMyCourseViewController.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"

LM_REGISTER_CLASS(ui::ViewController, LMExpiredCoruseListViewController);

void LMExpiredCoruseListViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    auto table = tableView();
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(WColorWithGray(240));
    // The first load starts through the pull-to-refresh header, so it shows the same spinner as a
    // manual pull.
    prlmWrapper()->triggerPullToRefresh();
}

void LMExpiredCoruseListViewController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper&)
{
    LM_ASSERT_MAIN();
    // Bumping the generation before sending makes any reply still in flight stale: if requests 1
    // and 2 overlap, reply 1 arrives with generation 1 while m_generation is 2, and it is dropped.
    const uint64_t generation = ++m_generation;
    const auto weak = weakSelf<LMExpiredCoruseListViewController>();
    LMHTTPManager::courseManager()->GET(
        "mycourse.json", {{"expire", "abc"}},
        LMEnvelopeHandler(core::guarded(weak, [this, generation](auto&, const core::Json& data, const std::optional<std::string>& error) {
            if (generation == m_generation)
                didLoad(data, error);
        })));
}

void LMExpiredCoruseListViewController::didLoad(const core::Json& data, const std::optional<std::string>& error)
{
    // The rows go in while the header is still held open, as on the other lists.
    if (error || !data.is_object()) {
        // A payload that is not an object counts as a failure too; m_loaded, true only once a
        // reply has succeeded, goes to the failure display with the error.
        MyCourses::showFailure(*this, m_loaded, error);
        prlmWrapper()->didFinishRefreshing();
        return;
    }
    m_loaded = true;
    Items rows;
    // Each element of "expireCourses" becomes an LMMyCourseItem wrapped in the greyed row item.
    for (const auto& element : core::asArray(core::at(data, "expireCourses")))
        rows.push_back(std::make_shared<LMExpiredCourseListItem>(WObject::create<LMMyCourseItem>(element)));
    // The whole list is replaced, not merged with the old rows.
    setOneDItems(std::move(rows));
    prlmWrapper()->didFinishRefreshing();
}

void LMExpiredCoruseListViewController::didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                                                        const std::optional<ui::IndexPath>& indexPath)
{
    LM_ASSERT_MAIN();
    WListTableViewController::didSelectObject(object, tableView, indexPath);
    // The base has already made the selection; only expired-course rows add the event.
    if (std::dynamic_pointer_cast<LMExpiredCourseListItem>(object))
        PZLogEvent("UserCourseCard_Fail");
}

void LMExpiredCoruseListViewController::handleActionForCell(WTableViewCell&, const core::Value& object, const std::string&)
{
    LM_ASSERT_MAIN();
    // Only the reload row's item triggers a reload; actions from any other row are ignored.
    if (object.object<LMIndexFailCellItem>())
        reloadThroughPullToRefresh();
}
