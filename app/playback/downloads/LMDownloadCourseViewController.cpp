/*
 * Builds the download picker from a course-detail reply. The reply's JSON becomes an
 * LMCourseDetailModel. Section 0 holds its header rows, and section 1 (m_courseInfos) holds either
 * the introduction or one schedule tab's lessons, which setSectionIndex swaps in place. Ticks live
 * in m_selectedItems and their summed size in m_totalSize, and together these enable the download
 * button. The first layout calls setupData once the table has its height. downloadClick confirms
 * through an alert, download hands the ticked rows to the shared download manager, and
 * openDownloadCenter pushes the centre, whose complete callback redraws the current tab.
 */
#include "app/playback/downloads/LMDownloadCourseViewController.h"

#include <algorithm>

#include "app/Classes/Courses/LMCourseDetailRows.h"
#include "app/Classes/Rows/LMTablePlaceHolderItem.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/LMLiveAlertView.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMDownloadCourseViewController);

// Only cellular and no connection get their own text. Every other status falls to the default,
// which names the lesson count as well as the size. The size is the sum of the ticked rows'
// whole-MB sizes, e.g. rows of 12, 0 and 5 give 17.
std::string LMDownloadCourseViewController::alertContent(net::ReachabilityStatus status, size_t lessons, int totalSize)
{
    switch (status) {
    case net::ReachabilityStatus::ViaWWAN:
        return "您在使用蜂窝移动数据,\n下载共需要" + std::to_string(totalSize) + " M流量";
    case net::ReachabilityStatus::NotReachable:
        return "网络连接中断,\n请您检查网络连接后重试";
    default:
        return "即将下载" + std::to_string(lessons) + "个课时,\n共需要" + std::to_string(totalSize) + " M存储空间";
    }
}

void LMDownloadCourseViewController::initWithNavigatorURL(const std::string&, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    const core::Value& response = core::at(query, "responseObject");
    // Anything but the detail's dictionary makes an empty course.
    m_responseObject = response.type() == core::Value::Type::Json ? response.json() : core::Json::object();
    // A Json value in the query may still be an array or a scalar, and the model below is built
    // only from an object.
    if (!m_responseObject.is_object())
        m_responseObject = core::Json::object();
    setTitle("下载课程");
    // Known before the push, so the first layout already has the height under the bar.
    setEdgesForExtendedLayout(ui::RectEdge::None);
}

void LMDownloadCourseViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    const auto weak = weakSelf<LMDownloadCourseViewController>();
    // Switched on before the model is created, so the schedule models built from the reply make
    // download rows. dismiss and didMoveToParentViewController switch it off.
    setLMDownloadSelectionMode(true);
    m_detailModel = WObject::create<LMCourseDetailModel>(m_responseObject);

    m_sectionHeaderItem = std::make_shared<LMCourseDetailSectionHeaderItem>();
    // Captured through guarded with a weak self, so the header item does not keep the controller
    // alive.
    m_sectionHeaderItem->didSelectIndex = core::guarded(weak, [this](int index) { setSectionIndex(index); });

    auto table = tableView();
    table->setBackgroundColor(WColorWithGray(240));
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);

    m_selectAllButton = ui::Button::make(ui::ButtonType::Custom);
    m_selectAllButton->setTitle("全选", ui::ControlState::Normal);
    m_selectAllButton->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_selectAllButton->setTitleColor(WColorWithHex(0xA0A0A0), ui::ControlState::Highlighted);
    m_selectAllButton->titleLabel()->setFont(WSystemFont(14));
    m_selectAllButton->sizeToFit();
    m_selectAllButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { selectAll(); }));
    navigationItem()->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(m_selectAllButton));

    m_downloadButton = ui::Button::make(ui::ButtonType::Custom);
    m_downloadButton->setTitle("下载", ui::ControlState::Normal);
    m_downloadButton->titleLabel()->setFont(WSystemFont(16));
    m_downloadButton->setBackgroundImage(Stretch::imageWithColor(WColorWithHex(0x09BC64)), ui::ControlState::Normal);
    m_downloadButton->setBackgroundImage(Stretch::imageWithColor(ui::Color::white()), ui::ControlState::Highlighted);
    m_downloadButton->setBackgroundImage(Stretch::imageWithColor(WColorWithHex(0xE1E1E1)), ui::ControlState::Disabled);
    m_downloadButton->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_downloadButton->setTitleColor(ui::Color::white(), ui::ControlState::Disabled);
    m_downloadButton->setTitleColor(WColorWithHex(0x09BC64), ui::ControlState::Highlighted);
    m_downloadButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { downloadClick(); }));
    m_buttonLine = std::make_shared<ui::View>();
    m_buttonLine->setBackgroundColor(WColorWithHex(0xE1E1E1));
    view()->addSubview(m_downloadButton);
    view()->addSubview(m_buttonLine);
    // Starts with nothing ticked: a zero size and an empty selection leave the button disabled
    // until the first tick.
    setTotalSize(0);
    view()->setNeedsLayout();

    // Strip button 0 is always the introduction, so strip index k maps to schedule[k - 1], the
    // same mapping setSectionIndex uses.
    std::vector<std::string> titles{"课程介绍"};
    for (const auto& tab : m_detailModel->schedule)
        titles.push_back(tab->title);
    m_sectionHeaderItem->buttonTitles.set(titles);
}

void LMDownloadCourseViewController::viewDidLayoutSubviews()
{
    WListTableViewController::viewDidLayoutSubviews();
    const ui::Rect b = view()->bounds();
    // The button takes the bottom 50 points. The hairline on its top edge is one physical pixel
    // tall, e.g. 0.5 points on a 2x screen.
    m_downloadButton->setFrame({0, b.height() - 50, b.width(), 50});
    const double hairline = 1 / ui::Screen::main().scale();
    m_buttonLine->setFrame({0, b.height() - 50, b.width(), hairline});
    // The height is clamped at zero for a view shorter than the button. After this frame is set,
    // std::exchange returns the old flag, so setupData runs on the first layout only.
    tableView()->setFrame({0, 0, b.width(), std::max(0.0, b.height() - 50)});
    // The pad and the scroll to the strip need the table's final height.
    if (!std::exchange(m_dataShown, true))
        setupData();
}

void LMDownloadCourseViewController::setupData()
{
    LM_ASSERT_MAIN();
    // Section 0 is rebuilt from the model on each call. Section 1 is the long-lived m_courseInfos,
    // whose rows setSectionIndex replaces.
    setItems({WTableSection::make(LMCourseDetailRows::headerRows(m_detailModel)), m_courseInfos});
    if (m_detailModel->coursestatus == 4) {
        // An expired course shows only its header rows.
        tableView()->reloadData();
        return;
    }
    // When isBuy is non-zero, the first call opens schedule tab 1 and scrolls section 1 to the
    // top. It falls back to tab 0 when the strip holds only the introduction. m_scrolledFlag stops
    // later calls from scrolling again, so they only redraw m_sectionIndex.
    if (m_detailModel->isBuy != 0 && !m_scrolledFlag) {
        m_sectionIndex = m_sectionHeaderItem->buttonTitles.get().size() > 1 ? 1 : 0;
        m_sectionHeaderItem->setSelectedIndex(m_sectionIndex);
        setSectionIndex(m_sectionIndex);
        LMCourseDetailRows::scrollSectionToTop(*tableView(), 1);
        m_scrolledFlag = true;
        return;
    }
    setSectionIndex(m_sectionIndex);
}

void LMDownloadCourseViewController::setSectionIndex(int index)
{
    LM_ASSERT_MAIN();
    // Before viewDidLoad builds the model there is nothing to show.
    if (!m_detailModel)
        return;
    auto table = tableView();
    const int current = m_sectionIndex;
    // Ticks belong to one tab: moving to another clears them and the total. Redrawing the same
    // index keeps them.
    if (index != current) {
        untickAll();
        m_sectionIndex = index;
    }
    auto& rows = m_courseInfos->items;
    // The old row count and the previous index are kept so that replaceTabRows can swap section
    // 1's rows.
    const size_t oldCount = rows.size();
    rows.clear();

    // An index outside 0 to the schedule count leaves section 1 with at most the pad. With three
    // schedule tabs, for example, index 2 shows schedule[1].
    if (index >= 1 && index <= int(m_detailModel->schedule.size())) {
        PZLogEvent("CourseDetailSheetTab");
        const auto& tab = m_detailModel->schedule[size_t(index - 1)];
        rows.assign(tab->subList.begin(), tab->subList.end());
        // Each download row's status is refreshed from currentStatus, so lessons started or
        // finished elsewhere show their current state.
        for (const auto& row : downloadRows())
            row->status.set(row->currentStatus());
    } else if (index == 0) {
        rows.push_back(LMCourseDetailRows::introductionRow(*m_detailModel));
    }

    double sum = 0;
    for (const auto& row : rows)
        sum += row->heightForTableView(*table);
    // Short tabs are padded so the strip can reach the top; the pad is never negative.
    const double spacer = table->bounds().height() - sum - 124;
    // For example, a 600-point table with 200 points of rows gets a 276-point pad (600 - 200 -
    // 124). Rows totalling 500 would give a negative value, so no pad is added.
    if (sum < table->bounds().height() && spacer > 0)
        rows.push_back(std::make_shared<LMTablePlaceHolderItem>(spacer));
    LMCourseDetailRows::replaceTabRows(*table, 1, oldCount, rows.size(), current, index);
}

std::vector<LMDownloadCourseViewController::Row> LMDownloadCourseViewController::downloadRows() const
{
    // The introduction row and the pad are not LMDownloadCourseItem, so the cast drops them.
    std::vector<Row> out;
    for (const auto& item : m_courseInfos->items)
        if (auto row = std::dynamic_pointer_cast<LMDownloadCourseItem>(item))
            out.push_back(row);
    return out;
}

void LMDownloadCourseViewController::setTotalSize(int size)
{
    m_totalSize = size;
    // Lessons under 1 MB count 0 MB each: a tick enables the button as well.
    m_downloadButton->setEnabled(size != 0 || !m_selectedItems.empty());
}

void LMDownloadCourseViewController::untickAll()
{
    // The rows' selected flags are cleared as well as the list, so the cells untick too. The zero
    // total then disables the button.
    for (const auto& row : m_selectedItems)
        row->selected.set(false);
    m_selectedItems.clear();
    setTotalSize(0);
}

void LMDownloadCourseViewController::didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView&,
                                                     const std::optional<ui::IndexPath>&)
{
    LM_ASSERT_MAIN();
    auto row = std::dynamic_pointer_cast<LMDownloadCourseItem>(object);
    if (!row)
        return;
    const int status = row->currentStatus();
    // A status of 2 or more sends the learner to the download centre instead of ticking, after the
    // row's stored status is brought up to date.
    if (status >= 2) {
        row->status.set(status);
        openDownloadCenter(status, false);
        return;
    }
    // A status of 1, in either the stored field or the fresh value, makes the tap do nothing.
    if (row->status.get() == 1 || status == 1)
        return;
    // A tap toggles the row. Ticking appends it and adds its size; unticking removes every entry
    // of the row and subtracts its size. For example, ticks of 12 and 5 give 17, and unticking the
    // 12 leaves 5.
    const bool on = !row->selected.get();
    row->selected.set(on);
    if (on) {
        m_selectedItems.push_back(row);
        setTotalSize(m_totalSize + row->size);
    } else {
        std::erase(m_selectedItems, row);
        setTotalSize(m_totalSize - row->size);
    }
}

void LMDownloadCourseViewController::selectAll()
{
    LM_ASSERT_MAIN();
    // Only rows whose stored status is 0 can be picked.
    std::vector<Row> pickable;
    for (const auto& row : downloadRows())
        if (row->status.get() == 0)
            pickable.push_back(row);
    const size_t ticked = m_selectedItems.size();
    untickAll();
    // Acts as a toggle. When at least as many rows are ticked as can be picked, it only unticks.
    // Otherwise it ticks every pickable row, so a partial selection becomes a full one. With no
    // pickable rows, 0 >= 0 and it just unticks.
    if (ticked >= pickable.size())
        return;
    // The total is summed afresh, since untickAll has just zeroed it.
    int total = 0;
    for (const auto& row : pickable) {
        row->selected.set(true);
        m_selectedItems.push_back(row);
        total += row->size;
    }
    setTotalSize(total);
}

void LMDownloadCourseViewController::downloadClick()
{
    LM_ASSERT_MAIN();
    const auto weak = weakSelf<LMDownloadCourseViewController>();
    const auto status = net::Reachability::shared().status();
    auto alert = std::make_shared<LMLiveAlertView>();
    alert->setContent(alertContent(status, m_selectedItems.size(), m_totalSize));
    alert->setTitle1("取消");
    // The status is read once per tap. Retry runs downloadClick again, which reads a new status
    // and shows a new alert.
    if (status == net::ReachabilityStatus::NotReachable) {
        alert->setTitle2("重试");
        alert->setBlock2(core::guarded(weak, [this] { downloadClick(); }));
    } else {
        alert->setTitle2("下载");
        alert->setBlock2(core::guarded(weak, [this] { download(); }));
    }
    view()->addSubview(alert);
}

void LMDownloadCourseViewController::download()
{
    LM_ASSERT_MAIN();
    showLoading(std::nullopt, true);
    // The rows are copied so that the background loop does not read m_selectedItems, which
    // untickAll clears at the end.
    std::vector<Row> rows = m_selectedItems;
    for (const auto& row : rows)
        row->subTitle = m_detailModel->courseTitle;
    const auto weak = weakSelf<LMDownloadCourseViewController>();
    // The manager belongs to the main thread: each add hops there, one lesson at a time, so the
    // screen keeps drawing between them.
    core::DispatchQueue::global().async([weak, rows = std::move(rows), manager = LMDownloadManager::sharedInstance()] {
        // Set when the manager already holds its maximum number of downloading items. Later rows
        // still check the limit again one by one, and the flag makes the centre show its hint.
        bool leftOut = false;
        for (const auto& row : rows)
            core::dispatchMainSync([&] {
                if (manager->downloadingItems().size() >= size_t(manager->maxDownloadingOperation())) {
                    leftOut = true;
                    return;
                }
                // A record the manager refuses is not downloading: its row shows what the
                // manager holds of it instead.
                const bool added = manager->addOperationWithItem(row) != nullptr;
                // 3 matches the status that openDownloadCenter receives once the batch ends.
                row->status.set(added ? 3 : row->currentStatus());
            });
        // Runs only while the controller exists. Rows the manager has taken stay added either way.
        core::dispatchMainSync(core::guarded(weak, [leftOut](LMDownloadCourseViewController& self) {
            self.untickAll();
            self.hideLoading(true);
            self.openDownloadCenter(3, leftOut);
        }));
    });
}

void LMDownloadCourseViewController::openDownloadCenter(int status, bool showHint)
{
    const auto weak = weakSelf<LMDownloadCourseViewController>();
    // When the centre completes, the current tab is redrawn, which refreshes each row's status.
    std::function<void()> complete = core::guarded(weak, [this] { setSectionIndex(m_sectionIndex); });
    URLAction::openWithQuery("lm://download_center", {{"complete", complete}, {"status", status}, {"showHint", showHint}}, true);
}

std::shared_ptr<WTableViewCellItem> LMDownloadCourseViewController::objectForTableviewSectionHeader(ui::TableView& tableView, int section)
{
    LM_ASSERT_MAIN();
    // Section 1 shows the tab strip only when coursestatus is 1 or 2. Every other section uses the
    // base class's header.
    if (section == 1)
        return m_detailModel && (m_detailModel->coursestatus == 1 || m_detailModel->coursestatus == 2) ? m_sectionHeaderItem : nullptr;
    return WListTableViewController::objectForTableviewSectionHeader(tableView, section);
}

void LMDownloadCourseViewController::dismiss()
{
    LM_ASSERT_MAIN();
    // Ends the selection mode on a dismiss. A pop or a drag back is handled in
    // didMoveToParentViewController.
    setLMDownloadSelectionMode(false);
    WListTableViewController::dismiss();
}

void LMDownloadCourseViewController::didMoveToParentViewController(ui::ViewController* parent)
{
    LM_ASSERT_MAIN();
    WListTableViewController::didMoveToParentViewController(parent);
    // Left any way at all (a drag back included): course models are plain again.
    if (!parent)
        setLMDownloadSelectionMode(false);
}
