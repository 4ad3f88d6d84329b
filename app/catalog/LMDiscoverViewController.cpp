#include "app/catalog/LMDiscoverViewController.h"

#include "app/Classes/Session/WUser.h"
#include "app/catalog/LMCourseInfoCellItem.h"
#include "app/catalog/LMIndexCourseHeaderCellItem.h"
#include "app/catalog/LMIndexFailCellItem.h"
#include "app/catalog/LMScrollToTopButton.h"
#include "app/catalog/LMTopicCellItem.h"
#include "app/catalog/PZLevelHeaderScrollView.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarItem.h"

LM_REGISTER_CLASS(ui::ViewController, LMDiscoverViewController);

namespace {

template <class T>
std::vector<std::shared_ptr<T>> models(const core::Json& data, const char* key)
{
    return WObject::arrayWithDicionaryArray<T>(core::at(data, key)).value_or(std::vector<std::shared_ptr<T>>{});
}

// Zones two to a row, in order; an odd last zone has the row to itself.
WListTableViewController::Items zoneRows(const std::vector<std::shared_ptr<LMTopicItem>>& topics)
{
    WListTableViewController::Items rows;
    for (size_t i = 0; i < topics.size(); i += 2)
        rows.push_back(std::make_shared<LMTopicCellItem>(topics[i], i + 1 < topics.size() ? topics[i + 1] : nullptr));
    return rows;
}

} // namespace

LMDiscoverViewController::LMDiscoverViewController()
    : m_manager(LMHTTPManager::courseManager())
{
    setTabBarItem(std::make_shared<ui::TabBarItem>(*tabBarItemName(), tabBarImage(), selectedTabBarImage()));
}

void LMDiscoverViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    ui::Screen::main().setStatusBarHidden(false);
    auto table = tableView();
    table->setBackgroundColor(WColorWithHex(0xF0F0F0));
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);

    const auto weak = weakSelf<LMDiscoverViewController>();
    m_scrollToTopButton = LMScrollToTopButton::addTo(*view(), 70, core::guarded(weak, [this](ui::Control&) { scrollToTop(); }));

    // The first value makes the first load; each later one (in or out) reloads.
    m_lifetime += WUser::sharedInstance()->observeIsLogined().subscribe(core::guarded(weak, [this](bool) { updateView(); }));
    m_lifetime += core::NotificationCenter::defaultCenter().addObserver(
        "updateDiscover", nullptr, core::guarded(weak, [this](const core::Notification&) { updateView(); }));
}

void LMDiscoverViewController::viewDidLayoutSubviews()
{
    WListTableViewController::viewDidLayoutSubviews();
    tableView()->setFrame(boundsUnderPZNavigationBar());
}

void LMDiscoverViewController::updateView() { reloadThroughPullToRefresh(); }

void LMDiscoverViewController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper&) { load(); }

void LMDiscoverViewController::load()
{
    const uint64_t generation = ++m_generation;
    const auto weak = weakSelf<LMDiscoverViewController>();
    m_manager->GET("index.json", {{"type", "ios"}},
                   LMEnvelopeHandler(core::guarded(weak, [this, generation](auto&, const core::Json& data, const std::optional<std::string>& error) {
                       if (generation == m_generation)
                           didLoad(data, error);
                   })));
}

void LMDiscoverViewController::didLoad(const core::Json& data, const std::optional<std::string>& error)
{
    PZLogEvent("CourseRecmdFresh");
    // The rows go in while the header is still held open: the table's reload would otherwise
    // clamp a short list against the closing header and leave it pulled down.
    if (error || !data.is_object()) {
        // The carousel of the last good load stays.
        setOneDItems(Items{std::make_shared<LMIndexFailCellItem>()});
        prlmWrapper()->didFinishRefreshing();
        return;
    }

    auto table = tableView();
    const double width = table->bounds().width();
    auto carousel = PZLevelHeaderScrollView::create({{0, 0}, {width, width * 145 / 375 + 10}});
    carousel->setItems(models<PZLevelHeaderItem>(data, "bannerList"));
    table->setTableHeaderView(carousel);

    Items courses;
    for (auto& course : models<LMCourseInfoCellItem>(data, "courseInfoList"))
        courses.push_back(std::move(course));
    setItems({WTableSection::make(zoneRows(models<LMTopicItem>(data, "topicList")), std::make_shared<LMIndexCourseHeaderCellItem>("课程专区")),
              WTableSection::make(std::move(courses), std::make_shared<LMIndexCourseHeaderCellItem>("精选课程"))});
    prlmWrapper()->didFinishRefreshing();
}

void LMDiscoverViewController::handleActionForCell(WTableViewCell&, const core::Value& object, const std::string&)
{
    LM_ASSERT_MAIN();
    if (!object.object<LMIndexFailCellItem>())
        return;
    PZLogEvent("CourseRecmdReload");
    updateView();
}

void LMDiscoverViewController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    LM_ASSERT_MAIN();
    WListTableViewController::scrollViewDidScroll(scrollView);
    if (m_scrollToTopButton)
        m_scrollToTopButton->setHidden(scrollView.contentOffset().y < ui::Screen::main().size().height - 300);
}

void LMDiscoverViewController::scrollToTop() { tableView()->scrollRectToVisible({0, 0, 1, 1}, true); }
