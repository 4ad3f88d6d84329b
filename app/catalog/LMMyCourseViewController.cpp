/*
 * Drives the my-courses tab. Sign-in, appearance, the "updateCourse" notification and the reload
 * row all lead to updateView, which ends in scrollView_didTriggerPullToRefresh. That method sends
 * "mycourse.json" tagged with a new m_generation, and didLoad runs only for the reply of the
 * latest generation. didLoad either refreshes the shown course items through followInPlace, or
 * keeps a new model, turns it into row arrays in prepareData and lays out up to three sections.
 * Whether m_viewModel is set decides if a reload happens in place, and showSignedOut clears it
 * while bumping the generation.
 */
#include "app/catalog/LMMyCourseViewController.h"

#include <algorithm>

#include "app/Classes/Session/WUser.h"
#include "app/catalog/LMCourseEmptyItem.h"
#include "app/catalog/LMCourseLoginCellItem.h"
#include "app/catalog/LMIndexFailCellItem.h"
#include "app/catalog/LMMyCourseListItem.h"
#include "app/catalog/LMMyCourseListSectionHeaderItem.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Rows/LMTablePlaceHolderItem.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/TabBarItem.h"

LM_REGISTER_CLASS(ui::ViewController, LMMyCourseViewController);

void MyCourses::showFailure(WListTableViewController& screen, bool keepShown, const std::optional<std::string>& error)
{
    // Without error text the generic network hint shows.
    screen.showHint(error.value_or("网络不给力!"), 1);
    if (!keepShown)
        screen.setOneDItems(WListTableViewController::Items{std::make_shared<LMIndexFailCellItem>()});
}

LMMyCourseViewController::LMMyCourseViewController()
{
    // In the constructor these calls resolve to this class's own overrides, whose title is always
    // set, so the dereference holds.
    setTabBarItem(std::make_shared<ui::TabBarItem>(*tabBarItemName(), tabBarImage(), selectedTabBarImage()));
}

void LMMyCourseViewController::initWithNavigatorURL(const std::string& url, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    WListTableViewController::initWithNavigatorURL(url, query);
    // Only the key's presence counts; autoGenerateBackBarButtonItem reads it.
    m_autoGenerateBackBtn = query.contains("autoGenerateBackBtn");
}

void LMMyCourseViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    auto table = tableView();
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(WColorWithGray(240));

    const auto weak = weakSelf<LMMyCourseViewController>();
    // Both subscriptions go into m_lifetime, with handlers wrapped around the weak self, so each
    // sign-in reloads and each sign-out drops the list.
    m_lifetime += WUser::sharedInstance()->isLoginedSignal().subscribe(core::guarded(weak, [this](bool signedIn) {
        if (signedIn)
            updateView();
        else
            showSignedOut();
    }));
    m_lifetime += core::NotificationCenter::defaultCenter().addObserver(
        "updateCourse", nullptr, core::guarded(weak, [this](const core::Notification&) { updateView(); }));
}

void LMMyCourseViewController::viewDidAppear(bool animated)
{
    LM_ASSERT_MAIN();
    WListTableViewController::viewDidAppear(animated);
    // Signed out, nothing is sent here; the sign-in row comes from the sign-in signal or a pull.
    if (WUser::sharedInstance()->isLogined())
        updateView();
}

void LMMyCourseViewController::viewDidLayoutSubviews()
{
    WListTableViewController::viewDidLayoutSubviews();
    // Runs after the base's layout on every pass, so the table always ends up under the custom
    // navigation bar.
    tableView()->setFrame(boundsUnderPZNavigationBar());
}

void LMMyCourseViewController::updateView()
{
    // Courses shown stay where the learner left them; the header slides in only over a list
    // with nothing of theirs yet.
    if (m_viewModel)
        reloadInPlace();
    else
        reloadThroughPullToRefresh();
}

void LMMyCourseViewController::showSignedOut()
{
    // A reply still on its way belongs to the learner who left.
    ++m_generation;
    // With the model cleared, the next sign-in reloads through the pull header and followInPlace
    // refuses the next reply.
    m_viewModel = nullptr;
    setOneDItems(Items{std::make_shared<LMCourseLoginCellItem>()});
}

void LMMyCourseViewController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper& driver)
{
    LM_ASSERT_MAIN();
    // Even a pull by hand shows the sign-in row when signed out, and the spinner must be stopped
    // here because no reply will come.
    if (!WUser::sharedInstance()->isLogined()) {
        showSignedOut();
        driver.didFinishRefreshing();
        return;
    }
    // Incrementing before sending makes any older request in flight fail the check: if requests 3
    // and 4 overlap, only 4's reply reaches didLoad.
    const uint64_t generation = ++m_generation;
    const auto weak = weakSelf<LMMyCourseViewController>();
    LMHTTPManager::courseManager()->GET(
        "mycourse.json", nullptr,
        LMEnvelopeHandler(core::guarded(weak, [this, generation](auto&, const core::Json& data, const std::optional<std::string>& error) {
            if (generation == m_generation)
                didLoad(data, error);
        })));
}

void LMMyCourseViewController::didLoad(const core::Json& data, const std::optional<std::string>& error)
{
    // A non-object body also counts as a failure. keepShown is true once a model exists, so
    // courses on screen stay and only the hint appears; every path stops the spinner.
    if (error || !data.is_object()) {
        MyCourses::showFailure(*this, m_viewModel != nullptr, error);
        prlmWrapper()->didFinishRefreshing();
        return;
    }
    auto model = WObject::create<LMMyCourseModel>(data);
    // A row under the learner's finger (its 直播中 as the class moves on) stays the row touched.
    if (followInPlace(*model)) {
        prlmWrapper()->didFinishRefreshing();
        return;
    }
    m_viewModel = std::move(model);
    prepareData();

    // Emptiness is judged by any row that is not a placeholder, since the started list always ends
    // with a spacer: with no started courses only that 19-point spacer remains, and the "已开课"
    // section is left out.
    auto hasCourse = [](const Items& rows) {
        return std::any_of(rows.begin(), rows.end(), [](const auto& row) { return !std::dynamic_pointer_cast<LMTablePlaceHolderItem>(row); });
    };
    std::vector<std::shared_ptr<WTableSection>> sections;
    if (hasCourse(m_allStartItems))
        sections.push_back(WTableSection::make(m_allStartItems, std::make_shared<LMMyCourseListSectionHeaderItem>("已开课")));
    if (hasCourse(m_allUnstartItems))
        sections.push_back(WTableSection::make(m_allUnstartItems, std::make_shared<LMMyCourseListSectionHeaderItem>("未开课")));
    // The expired section has no header; its only row is the bar itself.
    if (hasCourse(m_invalidItems))
        sections.push_back(WTableSection::make(m_invalidItems));
    // With no course in either list and no bar, a single empty-state row shows.
    if (sections.empty())
        setOneDItems(Items{std::make_shared<LMCourseEmptyItem>()});
    else
        setItems(std::move(sections));
    prlmWrapper()->didFinishRefreshing();
}

bool LMMyCourseViewController::followInPlace(const LMMyCourseModel& model)
{
    // An in-place refresh needs a model on screen and the same presence of the expired bar. Going
    // from 0 to 1 expired rebuilds to add the bar, while going from 2 to 5 does not.
    if (!m_viewModel || (m_viewModel->unvalidNum >= 1) != (model.unvalidNum >= 1))
        return false;
    // Requires the same ids in the same order, so one insertion, removal or reorder fails the
    // match.
    auto sameCourses = [](const auto& shown, const auto& newer) {
        return shown.size() == newer.size() &&
               std::equal(shown.begin(), shown.end(), newer.begin(), [](const auto& a, const auto& b) { return a->courseId.get() == b->courseId.get(); });
    };
    if (!sameCourses(m_viewModel->startCourses, model.startCourses) || !sameCourses(m_viewModel->unstartCourses, model.unstartCourses))
        return false;
    // The sizes match here, so indexing both arrays stays in range; the shown items keep their
    // identity and take the new values.
    for (size_t i = 0; i < model.startCourses.size(); ++i)
        m_viewModel->startCourses[i]->takeFields(*model.startCourses[i]);
    for (size_t i = 0; i < model.unstartCourses.size(); ++i)
        m_viewModel->unstartCourses[i]->takeFields(*model.unstartCourses[i]);
    return true;
}

void LMMyCourseViewController::prepareData()
{
    LM_ASSERT_MAIN();
    // One list row per course, in the reply's order.
    auto rows = [](const std::vector<std::shared_ptr<LMMyCourseItem>>& courses) {
        Items items;
        for (const auto& course : courses)
            items.push_back(std::make_shared<LMMyCourseListItem>(course));
        return items;
    };
    // With no model yet, the arrays come out empty, apart from the spacer, instead of failing.
    const auto model = m_viewModel ? m_viewModel : std::make_shared<LMMyCourseModel>();
    m_allStartItems = rows(model->startCourses);
    // isLast is set before the spacer is appended, so it marks the last real course; the cast
    // holds because every row so far is a list item.
    if (!m_allStartItems.empty())
        std::static_pointer_cast<LMMyCourseListItem>(m_allStartItems.back())->isLast = true;
    m_allUnstartItems = rows(model->unstartCourses);
    m_allStartItems.push_back(std::make_shared<LMTablePlaceHolderItem>(19));

    // Cleared on every build, so a reply with no expired courses drops the bar.
    m_invalidItems.clear();
    if (model->unvalidNum >= 1) {
        auto bar = std::make_shared<LMMyCourseListSectionHeaderItem>("已失效课程", true);
        // Tapping the bar logs an event and opens the expired courses screen.
        bar->applyActionBlock([](const auto&, const core::Value&) {
            PZLogEvent("UserCourseFailedBar");
            URLAction::open("lm://expired_courses");
        });
        m_invalidItems.push_back(std::move(bar));
    }
}

void LMMyCourseViewController::didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                                               const std::optional<ui::IndexPath>& indexPath)
{
    LM_ASSERT_MAIN();
    WListTableViewController::didSelectObject(object, tableView, indexPath);
    if (!std::dynamic_pointer_cast<LMMyCourseListItem>(object))
        return;
    // Rows compare by pointer, so only items of the current arrays match; when neither array
    // matches, no event is logged.
    auto in = [&](const Items& rows) { return std::find(rows.begin(), rows.end(), object) != rows.end(); };
    if (in(m_allStartItems))
        PZLogEvent("UserCourseCard_On");
    else if (in(m_allUnstartItems))
        PZLogEvent("UserCourseCard_Yet");
}

void LMMyCourseViewController::handleActionForCell(WTableViewCell&, const core::Value& object, const std::string&)
{
    LM_ASSERT_MAIN();
    // Only the reload row's action triggers a reload; other cells' actions do nothing here.
    if (object.object<LMIndexFailCellItem>())
        updateView();
}
