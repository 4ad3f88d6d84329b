#include "app/playback/downloads/LMDownloadCenterViewController.h"

#include <algorithm>
#include <filesystem>

#include "app/Classes/Courses/LMCourseDetailRows.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/LMLiveAlertView.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigationBarButton.h"
#include "app/kit/WNavigator.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/core/CheckedInteger.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMDownloadCenterViewController);

namespace {

// A row's file in whole megabytes; a length no count holds counts none.
int megabytes(const LMDownloadCenterItem& row)
{
    return core::checkedInteger<int>(row.totalSize.get() / kLMDownloadMB).value_or(0);
}

template <class List, class T>
bool erase(List& list, const T& value)
{
    const auto at = std::find(list.begin(), list.end(), value);
    if (at == list.end())
        return false;
    list.erase(at);
    return true;
}

} // namespace

int LMDownloadCenterViewController::initialTab(int status, bool nothingDownloading)
{
    if (status == 2 || status == 3)
        return status - 2;
    // A tab that does not exist opens the downloaded one.
    if (status != 1)
        return 0;
    return nothingDownloading ? 0 : 1;
}

void LMDownloadCenterViewController::initWithNavigatorURL(const std::string&, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    m_complete = core::at(query, "complete").callback<void()>();
    m_sectionIndex = core::at(query, "status").intValue();
    m_showHint = core::at(query, "showHint").boolValue();
    setTitle("下载中心");
}

void LMDownloadCenterViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    const auto weak = weakSelf<LMDownloadCenterViewController>();
    auto manager = LMDownloadManager::sharedInstance();
    if (m_showHint)
        WViewController::showHint("最多同时下载" + std::to_string(manager->maxDownloadingOperation()) + "个任务", 1);

    setEdgesForExtendedLayout(0);
    setAutomaticallyAdjustsScrollViewInsets(false);
    auto table = tableView();
    table->setBackgroundColor(WColorWithGray(240));

    m_editButton = WBarTextButton("编辑");
    m_doneButton = WBarTextButton("完成");
    m_selectAllButton = WBarTextButton("全选");
    m_editButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { editAction(); }));
    m_doneButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { commitAction(); }));
    m_selectAllButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { selectAllAction(); }));
    m_editBarItem = std::make_shared<ui::BarButtonItem>(m_editButton);
    m_doneBarItem = std::make_shared<ui::BarButtonItem>(m_doneButton);
    m_selectAllBarItem = std::make_shared<ui::BarButtonItem>(m_selectAllButton);
    navigationItem()->setRightBarButtonItem(m_editBarItem);

    m_deleteButton = ui::Button::make(ui::ButtonType::Custom);
    m_deleteButton->setImage(ui::Image::named("delete"), ui::ControlState::Normal);
    m_deleteButton->setBackgroundImage(Stretch::imageWithColor(WColorWithHex(0x09BC64)), ui::ControlState::Normal);
    m_deleteButton->setBackgroundImage(Stretch::imageWithColor(WColorWithHex(0xE1E1E1)), ui::ControlState::Highlighted);
    m_deleteButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { deleteAction(); }));
    view()->addSubview(m_deleteButton);

    for (const auto& op : manager->downloadedItems()) {
        auto row = std::make_shared<LMDownloadCenterItem>();
        row->fillFromTask(op);
        row->completed.set(true);
        row->totalSize.set(op->totalBytes.get());
        m_downloadedItems.push_back(row);
    }
    for (const auto& op : manager->downloadingItems()) {
        auto row = std::make_shared<LMDownloadCenterItem>();
        row->fillFromTask(op);
        bindToTask(row);
        m_downloadingItems.push_back(row);
    }

    m_sectionHeaderItem = std::make_shared<LMCourseDetailSectionHeaderItem>();
    m_sectionHeaderItem->buttonTitles.set({"已下载", "正在下载"});
    m_sectionHeaderItem->didSelectIndex = core::guarded(weak, [this](int index) { setSectionIndex(index); });
    setItems({m_section});

    m_storageItem = std::make_shared<LMDownloadPlaceHolderItem>();
    m_noneItem = std::make_shared<LMNoneDownloadingItem>();
    m_noneItem->dismiss = core::guarded(weak, [this] { dismiss(); });
    m_sectionIndex = initialTab(m_sectionIndex, manager->downloadingItems().empty());
    setSectionIndex(m_sectionIndex);
    m_sectionHeaderItem->setSelectedIndex(m_sectionIndex);
}

void LMDownloadCenterViewController::viewDidLayoutSubviews()
{
    WListTableViewController::viewDidLayoutSubviews();
    const ui::Rect b = view()->bounds();
    tableView()->setFrame(b);
    // Just below the view, or raised by its height in edit mode.
    if (!m_deleteButton->isAnimating())
        m_deleteButton->setFrame({0, b.height() - (m_isEdit ? 55 : 0), b.width(), 55});
}

void LMDownloadCenterViewController::bindToTask(const Row& row)
{
    // The row follows whichever operation it holds, a replacement included.
    using Op = LMDownloadOperation;
    const std::weak_ptr<LMDownloadCenterItem> weakRow = row;
    const auto weak = weakSelf<LMDownloadCenterViewController>();
    m_lifetime += core::observeChain(row->downloadTask, [](Op& op) -> auto& { return op.isPause; },
                                     core::guarded(weakRow, [](LMDownloadCenterItem& r, bool on) { r.isPause.set(on); }));
    m_lifetime += core::observeChain(row->downloadTask, [](Op& op) -> auto& { return op.downloadedBytes; },
                                     core::guarded(weakRow, [](LMDownloadCenterItem& r, int64_t n) { r.downloadedSize.set(n); }));
    m_lifetime += core::observeChain(row->downloadTask, [](Op& op) -> auto& { return op.totalBytes; },
                                     core::guarded(weakRow, [](LMDownloadCenterItem& r, int64_t n) { r.totalSize.set(n); }));
    m_lifetime += core::observeChain(row->downloadTask, [](Op& op) -> auto& { return op.failed; },
                                     core::guarded(weakRow, [](LMDownloadCenterItem& r, bool on) { r.failed.set(on); }));
    m_lifetime += core::observeChain(row->downloadTask, [](Op& op) -> auto& { return op.completed; },
                                     [weak, weakRow](bool on) {
                                         auto self = weak.lock();
                                         auto r = weakRow.lock();
                                         if (!self || !r)
                                             return;
                                         r->completed.set(on);
                                         if (on)
                                             self->completionCheck(r);
                                     });
}

void LMDownloadCenterViewController::completionCheck(const Row& row)
{
    auto task = row->downloadTask.get();
    if (!task || std::find(m_downloadingItems.begin(), m_downloadingItems.end(), row) == m_downloadingItems.end())
        return; // deleted meanwhile
    if (task->hasWholeFile()) {
        erase(m_downloadingItems, row);
        m_downloadedItems.push_back(row);
        m_sectionHeaderItem->setSelectedIndex(0);
        // Rebuilt at once: the strip reports its choice back only while it is on screen.
        setSectionIndex(0);
        return;
    }
    auto manager = LMDownloadManager::sharedInstance();
    if (!row->redownloaded) {
        row->redownloaded = true;
        WViewController::showHint("下载错误，正在重新下载", 1);
        if (auto fresh = manager->redownloadOperation(task))
            row->downloadTask.set(fresh);
    } else {
        manager->failOperation(task);
    }
    // The row is a downloading one again.
    if (m_sectionIndex == 1)
        tableView()->reloadData();
}

void LMDownloadCenterViewController::setSectionIndex(int index)
{
    LM_ASSERT_MAIN();
    auto table = tableView();
    const int current = m_sectionIndex;
    if (index != current) {
        for (const auto& row : m_selectedItems)
            row->selected.set(false);
        m_selectedItems.clear();
        m_sectionIndex = index;
    }
    auto& rows = m_section->items;
    const size_t oldCount = rows.size();
    rows.clear();

    if (index == 0) {
        PZLogEvent("DownloadCenterComplete");
        int size = 0;
        for (const auto& row : m_downloadedItems)
            size += megabytes(*row);
        m_storageItem->size.set(size);
        rows.assign(m_downloadedItems.begin(), m_downloadedItems.end());
        rows.push_back(m_storageItem);
    } else if (index == 1) {
        PZLogEvent("DownloadCenterDownloading");
        rows.assign(m_downloadingItems.begin(), m_downloadingItems.end());
        if (rows.empty())
            rows.push_back(m_noneItem);
    }

    LMCourseDetailRows::replaceTabRows(*table, 0, oldCount, rows.size(), current, index);
}

std::shared_ptr<WTableViewCellItem> LMDownloadCenterViewController::objectForTableviewSectionHeader(ui::TableView&, int section)
{
    LM_ASSERT_MAIN();
    return section == 0 ? m_sectionHeaderItem : nullptr;
}

void LMDownloadCenterViewController::didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView&,
                                                     const std::optional<ui::IndexPath>&)
{
    LM_ASSERT_MAIN();
    auto row = std::dynamic_pointer_cast<LMDownloadCenterItem>(object);
    if (!row)
        return;
    if (m_isEdit) {
        const bool on = !row->selected.get();
        row->selected.set(on);
        if (on)
            m_selectedItems.push_back(row);
        else
            erase(m_selectedItems, row);
        return;
    }
    if (m_sectionIndex == 1)
        tapDownloading(row);
    else
        tapDownloaded(row);
}

void LMDownloadCenterViewController::tapDownloading(const Row& row)
{
    if (!net::Reachability::shared().isReachable()) {
        WViewController::showHint("请检查网络", 1);
        return;
    }
    auto task = row->downloadTask.get();
    if (!task)
        return;
    auto manager = LMDownloadManager::sharedInstance();
    // A failed download starts again from its partial file at the first tap.
    const bool pause = !task->failed.get() && !row->isPause.get();
    task->isPause.set(pause);
    if (pause) {
        task->pause();
        return;
    }
    if (!task->failed.get() && !task->isCancelled() && !task->isFinished()) {
        task->resume();
        return;
    }
    if (auto fresh = manager->resumeOperation(task))
        row->downloadTask.set(fresh);
}

void LMDownloadCenterViewController::tapDownloaded(const Row& row)
{
    if (row->isExpired(core::now())) {
        WViewController::showHint("课程已过期", 1);
        return;
    }
    auto task = row->downloadTask.get();
    URLAction::openWithQuery("lm://local_player", {{"path", task ? task->targetPath().string() : std::string()},
                                                   {"title", row->title.get()},
                                                   {"courseId", row->courseId},
                                                   {"lessonId", row->lessonId}});
}

void LMDownloadCenterViewController::setRightButtons()
{
    if (m_isEdit)
        navigationItem()->setRightBarButtonItems({m_doneBarItem, m_selectAllBarItem}, true);
    else
        navigationItem()->setRightBarButtonItem(m_editBarItem, true);
}

void LMDownloadCenterViewController::setEditing(bool on)
{
    m_isEdit = on;
    setRightButtons();
    for (const auto* list : {&m_downloadedItems, &m_downloadingItems})
        for (const auto& row : *list)
            row->edit.set(on);
    const ui::Rect b = view()->bounds();
    ui::View::animate(0.5, [&] { m_deleteButton->setFrame({0, b.height() - (on ? 55 : 0), b.width(), 55}); });
}

void LMDownloadCenterViewController::editAction() { setEditing(true); }

void LMDownloadCenterViewController::commitAction()
{
    LM_ASSERT_MAIN();
    setEditing(false);
    for (const auto& row : m_selectedItems)
        row->selected.set(false);
    m_selectedItems.clear();
}

void LMDownloadCenterViewController::selectAllAction()
{
    LM_ASSERT_MAIN();
    std::vector<Row> rows;
    for (const auto& item : m_section->items)
        if (auto row = std::dynamic_pointer_cast<LMDownloadCenterItem>(item))
            rows.push_back(row);
    const size_t ticked = m_selectedItems.size();
    m_selectedItems.clear();
    const bool tick = ticked < rows.size();
    for (const auto& row : rows) {
        row->selected.set(tick);
        if (tick)
            m_selectedItems.push_back(row);
    }
}

void LMDownloadCenterViewController::deleteAction()
{
    LM_ASSERT_MAIN();
    if (m_selectedItems.empty()) {
        WViewController::showHint("请选择要删除的选项", 1);
        return;
    }
    const auto weak = weakSelf<LMDownloadCenterViewController>();
    auto alert = std::make_shared<LMLiveAlertView>();
    alert->setContent("确认删除选中项吗?");
    alert->setTitle1("取消");
    alert->setTitle2("删除");
    alert->setBlock2(core::guarded(weak, [this] { deleteSelected(); }));
    view()->addSubview(alert);
}

void LMDownloadCenterViewController::deleteSelected()
{
    LM_ASSERT_MAIN();
    if (m_selectedItems.empty())
        return;
    showLoading(std::nullopt, true);
    std::vector<Row> rows = m_selectedItems;
    std::vector<std::shared_ptr<LMDownloadOperation>> tasks;
    for (const auto& row : rows)
        tasks.push_back(row->downloadTask.get());
    const auto weak = weakSelf<LMDownloadCenterViewController>();
    // The manager belongs to the main thread: each deletion hops there, one at a time.
    core::DispatchQueue::global().async([weak, rows = std::move(rows), tasks = std::move(tasks), manager = LMDownloadManager::sharedInstance()] {
        for (const auto& task : tasks) {
            if (!task)
                continue;
            task->pause();
            core::dispatchMainSync([&] { manager->deleteOperation(task); });
        }
        core::dispatchMainSync(core::guarded(weak, [rows](LMDownloadCenterViewController& self) { self.finishDeletion(rows); }));
    });
}

void LMDownloadCenterViewController::finishDeletion(const std::vector<Row>& rows)
{
    auto& shown = m_section->items;
    std::vector<ui::IndexPath> gone;
    for (const auto& row : rows) {
        const auto at = std::find(shown.begin(), shown.end(), std::static_pointer_cast<WTableViewCellItem>(row));
        if (at != shown.end())
            gone.push_back({0, int(at - shown.begin())});
    }
    int freed = 0;
    for (const auto& row : rows) {
        if (erase(m_downloadedItems, row))
            freed += megabytes(*row);
        erase(m_downloadingItems, row);
        erase(shown, std::static_pointer_cast<WTableViewCellItem>(row));
        erase(m_selectedItems, row);
    }
    m_storageItem->size.set(std::max(0, m_storageItem->size.get() - freed));
    const auto added = fillEmptyDownloadingTab();
    hideLoading(true);
    auto table = tableView();
    table->beginUpdates();
    table->deleteRowsAtIndexPaths(gone, ui::TableViewRowAnimation::Top);
    table->insertRowsAtIndexPaths(added, ui::TableViewRowAnimation::Top);
    table->endUpdates();
}

std::vector<ui::IndexPath> LMDownloadCenterViewController::fillEmptyDownloadingTab()
{
    if (m_sectionIndex != 1 || !m_section->items.empty())
        return {};
    m_section->items.push_back(m_noneItem);
    return {{0, 0}};
}

bool LMDownloadCenterViewController::canEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    return std::dynamic_pointer_cast<LMDownloadCenterItem>(objectForTableView(tableView, indexPath)) != nullptr;
}

void LMDownloadCenterViewController::commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                                        const ui::IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    if (style != ui::TableViewCellEditingStyle::Delete)
        return;
    auto row = std::dynamic_pointer_cast<LMDownloadCenterItem>(objectForTableView(tableView, indexPath));
    if (!row)
        return;
    auto& shown = m_section->items;
    shown.erase(shown.begin() + indexPath.row);
    tableView.deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Top);
    if (m_sectionIndex == 0 && erase(m_downloadedItems, row))
        m_storageItem->size.set(std::max(0, m_storageItem->size.get() - megabytes(*row)));
    erase(m_downloadingItems, row);
    erase(m_selectedItems, row);
    const auto added = fillEmptyDownloadingTab();
    if (!added.empty())
        tableView.insertRowsAtIndexPaths(added, ui::TableViewRowAnimation::Top);
    if (auto task = row->downloadTask.get())
        LMDownloadManager::sharedInstance()->deleteOperation(task);
}

void LMDownloadCenterViewController::finish()
{
    if (std::exchange(m_finished, true))
        return;
    if (auto complete = m_complete)
        complete();
}

void LMDownloadCenterViewController::dismiss()
{
    LM_ASSERT_MAIN();
    auto keep = selfAs<LMDownloadCenterViewController>();
    finish();
    WListTableViewController::dismiss();
}

void LMDownloadCenterViewController::didMoveToParentViewController(ui::ViewController* parent)
{
    LM_ASSERT_MAIN();
    WListTableViewController::didMoveToParentViewController(parent);
    // Left by a drag back: the opener still learns of it.
    if (!parent)
        finish();
}
