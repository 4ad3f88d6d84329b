/*
 * Shows one course as a two-section table, with a bottom price and sign-up bar and share and
 * download buttons. The course id comes from the navigator query, a pattern selector or
 * initWithCourseID. load fetches detail.json, and didLoad stores the parsed model in
 * m_detailModel, whose subscriber shows or hides the bar. setupData fills section 0 with header
 * rows and hands section 1 to setSectionIndex. setSectionIndex lists either the introduction or
 * one schedule tab, padded so the section fills the table. Lesson rows open the player, a live
 * screen or a local recording, but only for a bought course.
 */
#include "app/catalog/LMCourseDetailViewController.h"

#include <algorithm>

#include "app/Classes/Session/WUser.h"
#include "app/Classes/Courses/LMCourseDetailIntroduceItem.h"
#include "app/Classes/Courses/LMCourseDetailItemBase.h"
#include "app/Classes/Courses/LMCourseDetailRows.h"
#include "app/Classes/Courses/LMCourseScheduleHeaderItem.h"
#include "app/Classes/Courses/LMCourseScheduleLessonItem.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Rows/LMNoMsgCellItem.h"
#include "app/Classes/Share/LMShareProvider.h"
#include "app/Classes/Rows/LMTablePlaceHolderItem.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(ui::ViewController, LMCourseDetailViewController);

namespace {

// Builds an image-only custom button, sized to its normal image, that shows the second image while
// pressed.
std::shared_ptr<ui::Button> barButton(const char* image, const char* pressed)
{
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setImage(ui::Image::named(image), ui::ControlState::Normal);
    button->setImage(ui::Image::named(pressed), ui::ControlState::Highlighted);
    button->sizeToFit();
    return button;
}

} // namespace

// The local player receives the lesson id joined with the sub-lesson form, and the live screen
// receives that form alone. Without a schedule, the plain sub-lesson id serves as the form.
LMCourseDetailViewController::LessonRouteIds LMCourseDetailViewController::lessonRouteIds(const LMLessonModel& lesson)
{
    // The part after the sub-lesson id repeats it; the live host expects the id in this form.
    const std::string sub = lesson.hasSchedule() ? LMLessonModel::joinedLessonId(lesson.subLessonId, lesson.subLessonId) : lesson.subLessonId;
    return {LMLessonModel::joinedLessonId(lesson.lessonId, sub), sub};
}

void LMCourseDetailViewController::initWithNavigatorURL(const std::string& url, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    // When RouteQuery::text gives nothing, the id is empty, and load still requests detail.json
    // with it.
    m_courseID = RouteQuery::text(query, "courseId").value_or("");
    // A name is a text; a number there is no name.
    const core::Value& name = core::at(query, "courseName");
    m_courseName = name.type() == core::Value::Type::Text ? name.text() : std::string();
    // The route's name titles the screen until didLoad sets the reply's course title on the
    // navigation item.
    setTitle(m_courseName.empty() ? "课程详情" : m_courseName);
}

bool LMCourseDetailViewController::initWithPatternArguments(const std::vector<std::string>& selectors,
                                                            const std::vector<std::string>& arguments)
{
    LM_ASSERT_MAIN();
    // Only the selector initWithCourseID: with exactly one argument is accepted; anything else
    // returns false and changes nothing.
    if (selectors.size() != 1 || selectors[0] != "initWithCourseID:" || arguments.size() != 1)
        return false;
    initWithCourseID(arguments[0]);
    return true;
}

void LMCourseDetailViewController::initWithCourseID(const std::optional<std::string>& courseID)
{
    LM_ASSERT_MAIN();
    // Goes through initWithNavigatorURL with an empty URL, so a missing id becomes an empty
    // courseId and the title takes the default text.
    initWithNavigatorURL("", {{"courseId", courseID.value_or("")}});
}

void LMCourseDetailViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    const auto weak = weakSelf<LMCourseDetailViewController>();
    m_courseInfos = WTableSection::make();
    m_sectionHeaderItem = std::make_shared<LMCourseDetailSectionHeaderItem>();
    // Picking a tab on the strip rebuilds section 1 for that index.
    m_sectionHeaderItem->didSelectIndex = core::guarded(weak, [this](int index) { setSectionIndex(index); });

    auto table = tableView();
    table->setBackgroundColor(WColorWithGray(240));
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The bar exists before the first layout pass, so viewDidLayoutSubviews can size the table
    // around it.
    setupBottomBar();
    view()->setNeedsLayout();

    m_downloadButton = barButton("download", "download_pressed");
    m_shareButton = barButton("icon_share_titlebar", "icon_share_titlebar_pressed");
    m_downloadBarButton = std::make_shared<ui::BarButtonItem>(m_downloadButton);
    m_shareBarButton = std::make_shared<ui::BarButtonItem>(m_shareButton);
    // Only share shows at first; setupData adds the download button once a bought course has
    // loaded.
    navigationItem()->setRightBarButtonItem(m_shareBarButton);
    m_downloadButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { downloadAction(); }));
    m_shareButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { shareAction(); }));

    // The first value makes the first load; each sign-in or sign-out reloads once (a sign-in
    // announces itself, then the user status stores the id again).
    m_lifetime += WUser::sharedInstance()->isLoginedSignal().subscribe(core::guarded(weak, [this](bool) { updateView(); }));
}

void LMCourseDetailViewController::setupBottomBar()
{
    LM_ASSERT_MAIN();
    const auto weak = weakSelf<LMCourseDetailViewController>();
    m_bottomBar = std::make_shared<ui::View>();
    m_bottomBar->setBackgroundColor(ui::Color::white());
    m_bottomBarLine = ui::Layer::make();
    m_bottomBarLine->setBackgroundColor(WColorWithGray(230));
    m_bottomBar->layer().addSublayer(m_bottomBarLine);

    m_priceLabel = std::make_shared<WLabel>();
    m_priceLabel->setFont(WBoldSystemFont(15));
    m_priceLabel->setTextColor(WColorWithGray(34));
    m_marketPriceLabel = std::make_shared<WLabel>();
    m_marketPriceLabel->setFont(WSystemFont(12));
    m_marketPriceLabel->setTextColor(WColorWithGray(204));

    m_signUpButton = ui::Button::make(ui::ButtonType::Custom);
    m_signUpButton->setFrame({0, 0, 142, 38});
    m_signUpButton->layer().setCornerRadius(4);
    m_signUpButton->setClipsToBounds(true);
    m_signUpButton->setBackgroundImage(Stretch::imageWithColor(WColorWithHex(0x09BC64)), ui::ControlState::Normal);
    m_signUpButton->setTitle("立即报名", ui::ControlState::Normal);
    m_signUpButton->setTitle("报名已结束", ui::ControlState::Disabled);
    m_signUpButton->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_signUpButton->titleLabel()->setFont(WSystemFont(15));
    m_signUpButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { submitCourse(); }));

    m_bottomBar->addSubview(m_priceLabel);
    m_bottomBar->addSubview(m_marketPriceLabel);
    m_bottomBar->addSubview(m_signUpButton);
    view()->addSubview(m_bottomBar);

    // Runs on each model change. The bar hides with no model, a bought course or status 4, and
    // sign-up is enabled only at status 1, so otherwise its Disabled title shows. The table height
    // depends on the bar, hence the relayout.
    m_lifetime += m_detailModel.subscribe(core::guarded(weak, [this](const std::shared_ptr<LMCourseDetailModel>& model) {
        m_bottomBar->setHidden(!model || model->isBuy != 0 || model->coursestatus == 4);
        m_signUpButton->setEnabled(model && model->coursestatus == 1);
        view()->setNeedsLayout();
    }));
    // Ends the loading indicator that setSectionIndex starts for an introduction row.
    m_lifetime += core::NotificationCenter::defaultCenter().addObserver(
        "CourseWebLoadFinished", nullptr, core::guarded(weak, [this](const core::Notification&) { hideLoading(); }));
}

void LMCourseDetailViewController::viewDidLayoutSubviews()
{
    WListTableViewController::viewDidLayoutSubviews();
    const ui::Rect b = view()->bounds();
    // The table gives up 55 only while the bar is visible; a 700-tall view with the bar gives a
    // 645-tall table.
    const double bar = m_bottomBar && !m_bottomBar->isHidden() ? 55 : 0;
    tableView()->setFrame({0, 0, b.width(), b.height() - bar});
    if (!m_bottomBar)
        return;
    // The bar is framed even while hidden, so it is already in place when it shows.
    m_bottomBar->setFrame({0, b.height() - 55, b.width(), 55});
    // A hairline of one device pixel: 1 divided by the screen scale, for example 1/3 at scale 3.
    m_bottomBarLine->setFrame({0, 0, b.width(), 1 / ui::Screen::main().scale()});
    Sizes::w_sizeToFit(*m_priceLabel);
    Sizes::setLeft(*m_priceLabel, 18);
    // 27.5 is half the bar's height of 55, which centres each control vertically in the bar.
    Sizes::setCenterY(*m_priceLabel, 27.5);
    Sizes::w_sizeToFit(*m_marketPriceLabel);
    Sizes::setLeft(*m_marketPriceLabel, Sizes::right(*m_priceLabel) + 18);
    Sizes::setCenterY(*m_marketPriceLabel, 27.5);
    Sizes::setRight(*m_signUpButton, b.width() - 18);
    Sizes::setCenterY(*m_signUpButton, 27.5);
}

// Every reload goes through pull to refresh rather than calling load directly, whether it comes
// from sign-in, sign-out or a finished sign-up.
void LMCourseDetailViewController::updateView() { reloadThroughPullToRefresh(); }

void LMCourseDetailViewController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper&) { load(); }

void LMCourseDetailViewController::load()
{
    // Each load takes a new generation, so a reply to generation 2 arriving after generation 3 was
    // sent is dropped. A reply to a screen already gone is dropped through the weak pointer.
    const uint64_t generation = ++m_generation;
    const auto weak = weakSelf<LMCourseDetailViewController>();
    LMHTTPManager::courseManager()->GET(
        "detail.json", {{"courseId", m_courseID}},
        LMEnvelopeHandler([weak, generation](auto&, const core::Json& data, const std::optional<std::string>& error) {
            auto self = weak.lock();
            if (self && generation == self->m_generation)
                self->didLoad(data, error);
        }));
}

void LMCourseDetailViewController::didLoad(const core::Json& data, const std::optional<std::string>& error)
{
    if (error) {
        // The model, bars and title stay as they were until a reply succeeds.
        setItems({WTableSection::make({std::make_shared<LMNoMsgCellItem>("加载错误")})});
        prlmWrapper()->didFinishRefreshing();
        return;
    }
    // Kept whole for the download screen; downloadAction does nothing until a reply has been
    // stored.
    m_responseObject = data;
    auto model = WObject::create<LMCourseDetailModel>(data);
    navigationItem()->setTitle(model->courseTitle);
    // The titles start with the introduction and add one per schedule entry, so strip index i
    // above 0 maps to schedule[i-1].
    std::vector<std::string> titles{"课程介绍"};
    for (const auto& tab : model->schedule)
        titles.push_back(tab->title);
    m_sectionHeaderItem->buttonTitles.set(titles);
    // Stored before setupData, which reads the model back from m_detailModel.
    m_detailModel.set(model);
    setupData();
    prlmWrapper()->didFinishRefreshing();
}

bool LMCourseDetailViewController::showsTabStrip() const
{
    const auto model = m_detailModel.get();
    // The strip and tab rows appear only for status 1 or 2. Any other status, or no model, leaves
    // section 1 without rows.
    return model && (model->coursestatus == 1 || model->coursestatus == 2);
}

void LMCourseDetailViewController::setupData()
{
    LM_ASSERT_MAIN();
    const auto model = m_detailModel.get();
    if (!model)
        return;
    // Section 1 is the shared m_courseInfos section, so later changes to its rows need no new
    // setItems.
    setItems({WTableSection::make(LMCourseDetailRows::headerRows(model)), m_courseInfos});

    m_priceLabel->setText(LMCoursePriceText("¥", model->courseSalePrice));
    m_marketPriceLabel->setText(LMCoursePriceText("¥", model->courseOriginalPrice));
    // The bar may have come or gone: the table takes its height now, as the spacer depends on it.
    view()->setNeedsLayout();
    view()->layoutIfNeeded();

    if (model->coursestatus == 4) {
        // A course that expired since the last reply keeps none of its tab's rows.
        m_courseInfos->items.clear();
        tableView()->reloadData();
        return;
    }
    // A later reply may carry fewer tabs than the one chosen: the last tab it has stands in.
    const int tabs = int(model->schedule.size());
    // Index 0 is the introduction, so the highest valid index equals the tab count. Tab 3 chosen
    // with a 2-tab reply drops to 2.
    if (m_sectionIndex > tabs) {
        m_sectionIndex = tabs;
        m_sectionHeaderItem->selectedIndex.set(tabs);
    }
    // A bought course jumps to its first tab on the first such reply only, and gains the download
    // button. m_scrolledFlag keeps later reloads from moving the user again.
    if (model->isBuy != 0 && !m_scrolledFlag) {
        // The titles hold the introduction plus one per tab, so more than one title means at least
        // one tab.
        m_sectionIndex = m_sectionHeaderItem->buttonTitles.get().size() > 1 ? 1 : 0;
        m_sectionHeaderItem->setSelectedIndex(m_sectionIndex);
        setSectionIndex(m_sectionIndex);
        // Straight to the strip: the pull-to-refresh inset still held open must not push it down.
        LMCourseDetailRows::scrollSectionToTop(*tableView(), 1);
        m_scrolledFlag = true;
        navigationItem()->setRightBarButtonItems({m_shareBarButton, m_downloadBarButton});
        return;
    }
    setSectionIndex(m_sectionIndex);
}

void LMCourseDetailViewController::setSectionIndex(int index)
{
    LM_ASSERT_MAIN();
    const auto model = m_detailModel.get();
    if (!model)
        return;
    // An introduction still loading goes with the rows it leaves, and so does its indicator.
    hideLoading();
    auto table = tableView();
    // The previous index and row count are kept for replaceTabRows, which receives both the old
    // and the new counts and indexes.
    const int current = m_sectionIndex;
    m_sectionIndex = index;

    auto& rows = m_courseInfos->items;
    const size_t oldCount = rows.size();
    rows.clear();

    if (!showsTabStrip()) {
        table->reloadData();
        return;
    }
    // Indexes 1 through the tab count pick schedule[index-1]. Index 0, or any index outside that
    // range, shows the introduction.
    if (index >= 1 && index <= int(model->schedule.size())) {
        if (index == 1)
            PZLogEvent("CourseDetailSheetTab");
        const auto& tab = model->schedule[size_t(index - 1)];
        // An empty tab shows a single no-data row, and the loop then adds nothing.
        if (tab->subList.empty())
            rows.push_back(std::make_shared<LMNoMsgCellItem>("暂无数据"));
        for (const auto& row : tab->subList) {
            // A foldable tab opens with its chapters collapsed and nothing playing.
            if (auto lesson = std::dynamic_pointer_cast<LMCourseScheduleLessonItem>(row)) {
                lesson->setPlayStatus(LMLessonPlayStatus::NotPlaying);
                // Lesson rows are left out here, so at first only chapter rows and other rows are
                // listed.
                continue;
            }
            if (auto chapter = std::dynamic_pointer_cast<LMCourseScheduleHeaderItem>(row))
                chapter->setSelected(false);
            rows.push_back(row);
        }
    } else {
        rows.push_back(LMCourseDetailRows::introductionRow(*model));
        // The page ends the indicator when it has loaded.
        if (std::dynamic_pointer_cast<LMCourseDetailIntroduceItem>(rows.back()))
            showLoading(std::nullopt, true);
    }

    // Rows shorter than the table get a spacer for the difference, so section 1 is always at least
    // as tall as the table. For example, 300 of rows in a 500-tall table adds a spacer of 200.
    double sum = 0;
    for (const auto& row : rows)
        sum += row->heightForTableView(*table);
    const double tableHeight = table->bounds().height();
    if (sum < tableHeight)
        rows.push_back(std::make_shared<LMTablePlaceHolderItem>(tableHeight - sum));

    LMCourseDetailRows::replaceTabRows(*table, 1, oldCount, rows.size(), current, index);
    // With the strip pinned at the top, another tab shows from its first row, not from where the
    // last one was scrolled (its rows under the strip, or the spacer alone).
    if (current != index && table->contentOffset().y > table->rectForSection(1).y())
        LMCourseDetailRows::scrollSectionToTop(*table, 1);
}

std::shared_ptr<WTableViewCellItem> LMCourseDetailViewController::objectForTableviewSectionHeader(ui::TableView&, int section)
{
    LM_ASSERT_MAIN();
    // Only section 1 takes the strip as its header, and only while showsTabStrip holds.
    return section == 1 && showsTabStrip() ? m_sectionHeaderItem : nullptr;
}

void LMCourseDetailViewController::didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                                                   const std::optional<ui::IndexPath>&)
{
    LM_ASSERT_MAIN();
    // A chapter row folds or unfolds within section 1; a lesson row opens the player.
    if (auto chapter = std::dynamic_pointer_cast<LMCourseScheduleHeaderItem>(object))
        toggleChapter(chapter, tableView);
    else if (auto lesson = std::dynamic_pointer_cast<LMCourseScheduleLessonItem>(object))
        openPlayer(lesson);
}

void LMCourseDetailViewController::toggleChapter(const std::shared_ptr<LMCourseScheduleHeaderItem>& chapter, ui::TableView& tableView)
{
    chapter->toggleIn(m_courseInfos->items, tableView, 1);
}

void LMCourseDetailViewController::openPlayer(const std::shared_ptr<LMCourseScheduleLessonItem>& lesson)
{
    const auto model = m_detailModel.get();
    if (!model)
        return;
    // An unbought course shows the purchase alert instead of playing.
    if (model->isBuy == 0) {
        showPurchaseAlert();
        return;
    }
    // The player gets a copy of the tab's rows without the trailing spacer, so its list holds only
    // real rows.
    auto rows = std::make_shared<Items>(m_courseInfos->items);
    if (!rows->empty() && std::dynamic_pointer_cast<LMTablePlaceHolderItem>(rows->back()))
        rows->pop_back();
    auto teachers = std::make_shared<std::vector<std::shared_ptr<LMTeacher>>>(model->teacherList);
    // The player closes with this; it keeps the screen until then.
    auto self = selfAs<LMCourseDetailViewController>();
    // When the player closes, the current tab is rebuilt, which collapses its chapters and resets
    // play state.
    std::function<void()> complete = [self] { self->setSectionIndex(self->m_sectionIndex); };
    URLAction::openWithQuery("lm://player", {{"courseInfos", rows},
                                             {"teachers", teachers},
                                             {"playingItem", lesson},
                                             {"title", courseTitle()},
                                             {"complete", complete}});
}

void LMCourseDetailViewController::handleActionForCell(WTableViewCell&, const core::Value& object, const std::string&)
{
    LM_ASSERT_MAIN();
    // Cells hand over their item as the kit's row type.
    auto row = std::dynamic_pointer_cast<LMCourseBaseLessonItem>(object.object<WTableViewCellItem>());
    if (!row)
        return;
    PZLogEvent("LiveSource_CDBtn");
    // The network check comes before the purchase check, so an offline user sees only the network
    // hint.
    if (!net::Reachability::shared().isReachable()) {
        showHint("请检查网络", 1);
        return;
    }
    const auto model = m_detailModel.get();
    if (!model || model->isBuy == 0) {
        showPurchaseAlert();
        return;
    }
    PZLogEvent("CourseDetailSheetRecordBtn");
    openLesson(*row);
}

void LMCourseDetailViewController::openLesson(const LMCourseBaseLessonItem& row)
{
    // A row without a lesson falls back to a default lesson, whose ids go into the routes as they
    // are.
    const LMLessonModel empty;
    const LMLessonModel& lesson = row.lesson ? *row.lesson : empty;
    const auto& record = lesson.recordInfo;
    const LessonRouteIds ids = lessonRouteIds(lesson);
    auto manager = LMDownloadManager::sharedInstance();
    // A downloaded recording plays from its stored path; otherwise the live screen opens.
    if (record && manager->hasDownloaded(record->name)) {
        URLAction::openWithQuery("lm://local_player", {{"path", manager->targetPathWith(record->name)},
                                                       {"title", row.title},
                                                       {"courseId", m_courseID},
                                                       {"lessonId", ids.localLessonId}});
        return;
    }
    // Without a recording the live screen gets the empty text in its place.
    URLAction::openWithQuery("lm://live", {{"courseID", m_courseID},
                                           {"lesson", lesson.lessonId},
                                           {"subLesson", ids.liveSubLesson},
                                           {"recordInfo", record ? core::Value(record) : core::Value("")},
                                           {"title", row.title},
                                           {"subTitle", courseTitle()}});
}

std::string LMCourseDetailViewController::courseTitle() const
{
    const auto model = m_detailModel.get();
    // Falls back to the screen's title, which is the route's course name or the default text.
    return model && !model->courseTitle.empty() ? model->courseTitle : title();
}

void LMCourseDetailViewController::showPurchaseAlert()
{
    const auto model = m_detailModel.get();
    // With no model the status counts as 0, which shows no alert. Only status 1 offers sign-up, as
    // button 1.
    const int status = model ? model->coursestatus : 0;
    std::shared_ptr<ui::AlertView> alert;
    if (status == 1)
        alert = std::make_shared<ui::AlertView>("", "您需要购买才可以观看", selfAs<LMCourseDetailViewController>(), "取消",
                                                std::vector<std::string>{"立即报名"});
    else if (status == 2)
        alert = std::make_shared<ui::AlertView>("", "您需要购买才可以观看，抱歉报名已经结束。", selfAs<LMCourseDetailViewController>(), "确定");
    if (alert)
        alert->show();
}

void LMCourseDetailViewController::alertView_clickedButtonAtIndex(ui::AlertView&, int buttonIndex)
{
    LM_ASSERT_MAIN();
    // Replays a tap on the bar's sign-up button, so the choice goes through submitCourse with its
    // login and price checks.
    if (buttonIndex == 1)
        m_signUpButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
}

void LMCourseDetailViewController::submitCourse()
{
    LM_ASSERT_MAIN();
    PZLogEvent("CourseDetailApplyBtn");
    const auto model = m_detailModel.get();
    // Read before the login check. A course priced above 0 goes to purchase; a free course, or no
    // model, goes to the free sign-up.
    const double price = model ? core::asDouble(model->courseSalePrice) : 0;
    // After the login screen, the sign-in reloads this screen through the login signal subscribed
    // in viewDidLoad.
    if (!WUser::sharedInstance()->isLogined()) {
        URLAction::open("lm://login");
        return;
    }
    // The sign-up screen calls this after a sign-up; it keeps the screen until it lets go.
    auto self = selfAs<LMCourseDetailViewController>();
    std::function<void()> complete = [self] {
        auto& center = core::NotificationCenter::defaultCenter();
        center.post("updateDiscover");
        center.post("updateCourse");
        self->updateView();
    };
    URLAction::openWithQuery(price > 0 ? "lm://purchase" : "lm://freeSubmit", {{"courseId", m_courseID}, {"complete", complete}});
}

void LMCourseDetailViewController::hideLoading() { WListTableViewController::hideLoading(true); }

void LMCourseDetailViewController::shareAction()
{
    PZLogManager::log("CourseDetailShareBtn", m_courseID);
    const auto model = m_detailModel.get();
    // A detail opened by id alone (a link of a page) has no name from its route: share the title
    // the reply gave rather than an empty pair of quotes.
    const std::string name = m_courseName.empty() && model ? model->courseTitle : m_courseName;
    // The image is empty until a reply has arrived.
    LMShareProvider::shareOnViewController(*this, m_courseID, name, model ? model->courseAppImage : std::string());
}

void LMCourseDetailViewController::downloadAction()
{
    // Nothing is sent before the first successful reply.
    if (m_responseObject.is_null())
        return;
    PZLogEvent("CourseDetailDownloadBtn");
    URLAction::openWithQuery("lm://download_course", {{"responseObject", m_responseObject}});
}
