/*
 * Runs the discover tab, a pull-to-refresh list that fetches the index reply. A good reply shows a
 * banner carousel above two sections, paired course zones and featured course cards; a failure
 * shows one retry row. Sign-in changes, the "updateDiscover" notification and the retry row all
 * reload, and a generation number lets only the latest reply apply. A floating button scrolls back
 * to the top, and two debug bar buttons open an input strip for jumping to a course or a live
 * lesson by id.
 */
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
#include "app/kit/WNavigationBarButton.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/Reachability.h"
#include "platform/net/Url.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TextField.h"

LM_REGISTER_CLASS(ui::ViewController, LMDiscoverViewController);

namespace {

template <class T>
std::vector<std::shared_ptr<T>> models(const core::Json& data, const char* key)
{
    // A missing key, or a value that yields no array, gives an empty list, so one bad key does not
    // fail the whole load.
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

    // The first value makes the first load; each sign-in or sign-out reloads once (a sign-in
    // announces itself, then the user status stores the id again).
    m_lifetime += WUser::sharedInstance()->isLoginedSignal().subscribe(core::guarded(weak, [this](bool) { updateView(); }));
    m_lifetime += core::NotificationCenter::defaultCenter().addObserver(
        "updateDiscover", nullptr, core::guarded(weak, [this](const core::Notification&) { updateView(); }));
}

void LMDiscoverViewController::viewDidLayoutSubviews()
{
    WListTableViewController::viewDidLayoutSubviews();
    tableView()->setFrame(boundsUnderPZNavigationBar());
}

// Reloading through pull-to-refresh shows the header's spinner and ends in load(), so every reload
// takes the same request path.
void LMDiscoverViewController::updateView() { reloadThroughPullToRefresh(); }

void LMDiscoverViewController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper&) { load(); }

void LMDiscoverViewController::load()
{
    // Bumping the counter makes every earlier request stale. With loads 4 and 5 in flight, only
    // the reply tagged 5 reaches didLoad, even if 4's reply arrives last.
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
    // Logged for every reply that applies, failed ones included.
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
    // Rebuilt on each good load, with a height taken from the table width: 375 points wide gives
    // 145 + 10 = 155.
    auto carousel = PZLevelHeaderScrollView::create({{0, 0}, {width, width * 145 / 375 + 10}});
    carousel->setItems(models<PZLevelHeaderItem>(data, "bannerList"));
    table->setTableHeaderView(carousel);

    Items courses;
    for (auto& course : models<LMCourseInfoCellItem>(data, "courseInfoList"))
        courses.push_back(std::move(course));
    // Zones come before featured courses, each under a header row with its own title. An empty
    // list still makes its section.
    setItems({WTableSection::make(zoneRows(models<LMTopicItem>(data, "topicList")), std::make_shared<LMIndexCourseHeaderCellItem>("课程专区")),
              WTableSection::make(std::move(courses), std::make_shared<LMIndexCourseHeaderCellItem>("精选课程"))});
    prlmWrapper()->didFinishRefreshing();
}

void LMDiscoverViewController::handleActionForCell(WTableViewCell&, const core::Value& object, const std::string&)
{
    LM_ASSERT_MAIN();
    // Only the retry row's action reloads; actions from other cells are ignored here.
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

namespace {

void hairlineBorder(ui::View& view)
{
    // One physical pixel whatever the screen scale, for example 0.5 points at scale 2.
    view.layer().setBorderWidth(1 / ui::Screen::main().scale());
    view.layer().setBorderColor(WColorWithHex(0xDDDCDD));
}

// "1，2, 3" -> {"1", "2", "3"}: blanks at the ends go, a full-width comma counts as a comma.
std::vector<std::string> debugIds(std::string text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    text = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    // The full-width comma takes several bytes in UTF-8, so it is replaced across its byte length.
    // The search resumes at the single comma put in its place.
    for (size_t at = 0; (at = text.find("，", at)) != std::string::npos;)
        text.replace(at, std::string("，").size(), ",");
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(text.substr(start, comma - start));
    // The text after the last comma is always kept, so "1,2," gives three ids, the last one empty,
    // and blank input gives one empty id.
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

std::shared_ptr<ui::BarButtonItem> LMDiscoverViewController::debugBarItem(const std::string& title, std::function<void()> tapped)
{
    auto button = WBarTextButton(title);
    button->addAction(ui::ControlEvent::TouchUpInside,
                      core::guarded(weakSelf<LMDiscoverViewController>(), [tapped = std::move(tapped)](ui::Control&) { tapped(); }));
    return std::make_shared<ui::BarButtonItem>(button);
}

void LMDiscoverViewController::debugCourse()
{
    LM_ASSERT_MAIN();
    // The course entry takes the left bar slot and replaces whatever item was there.
    wNavigationItem()->setLeftBarButtonItem(debugBarItem("CourseDebug", [this] {
        showDebugEntry("CourseId", "Enter", [this](const std::string& id) {
            removeDebugEntry();
            URLAction::openWithQuery("lm://courseDetail", {{"courseId", id}});
        });
    }));
}

void LMDiscoverViewController::debugLive()
{
    LM_ASSERT_MAIN();
    wNavigationItem()->setRightBarButtonItem(debugBarItem("LiveDebug", [this] {
        showDebugEntry("Course, Lesson, SubLesson", "Play", [this](const std::string& text) {
            // When offline, the strip stays open with a hint and nothing is parsed.
            if (net::Reachability::shared().status() == net::ReachabilityStatus::NotReachable) {
                showHint("请检查网络", 1);
                return;
            }
            const auto ids = debugIds(text);
            // Exactly three parts are needed: course, lesson and sub-lesson. "1,2" or "1,2,3,4"
            // keeps the strip open and shows the format hint.
            if (ids.size() != 3) {
                showHint("请输入正确的格式: 1,1,1", 1.3);
                return;
            }
            removeDebugEntry();
            // Path components are the live route's ids: each is escaped so none can add a component.
            URLAction::open("lm://live/" + net::percentEncode(ids[0]) + "/" + net::percentEncode(ids[1]) + "/" + net::percentEncode(ids[2]));
        });
    }));
}

void LMDiscoverViewController::showDebugEntry(const std::string& placeholder, const std::string& buttonTitle,
                                              std::function<void(const std::string&)> enter)
{
    // Any open strip is dropped first, so at most one cover is attached.
    removeDebugEntry();
    const ui::Rect bounds = view()->bounds();
    // A cover over the whole view; a touch on it outside the strip removes the entry.
    m_debugCover = std::make_shared<ui::Control>(bounds);
    m_debugCover->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    const auto weak = weakSelf<LMDiscoverViewController>();
    m_debugCover->addAction(ui::ControlEvent::TouchDown, core::guarded(weak, [this](ui::Control&) { removeDebugEntry(); }));

    const double width = bounds.width();
    auto strip = std::make_shared<ui::View>(ui::Rect{0, pzNavigationBarHeight(), width, 60});
    strip->setBackgroundColor(ui::Color::white());
    hairlineBorder(*strip);
    m_debugCover->addSubview(strip);

    auto field = std::make_shared<ui::TextField>(ui::Rect{10, 10, width - 110, 40});
    hairlineBorder(*field);
    field->setFont(WSystemFont(14));
    field->setPlaceholder(placeholder);
    strip->addSubview(field);

    auto go = WBarTextButton(buttonTitle);
    go->setFrame({width - 90, 10, 80, 40});
    go->setBackgroundColor(WColorWithHex(0x09BC64));
    // The button holds the field only weakly and reads its text at tap time, so the text current
    // at the tap is sent.
    std::weak_ptr<ui::TextField> weakField = field;
    go->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [weakField, enter = std::move(enter)](LMDiscoverViewController&, ui::Control&) {
        if (auto f = weakField.lock())
            enter(f->text());
    }));
    strip->addSubview(go);

    view()->addSubview(m_debugCover);
    // The field takes focus at once, so typing can start as soon as the strip shows.
    field->becomeFirstResponder();
}

void LMDiscoverViewController::removeDebugEntry()
{
    // The member is cleared before removal, so a second call does nothing, which showDebugEntry
    // relies on. Editing ends first so the field's keyboard closes with the cover.
    if (auto cover = std::exchange(m_debugCover, nullptr)) {
        cover->endEditing(true);
        cover->removeFromSuperview();
    }
}
