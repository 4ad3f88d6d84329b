/*
 * Runs the download center screen. On load it builds Download entries from the shared download
 * manager's finished and in-progress lists, then serves table rows for whichever tab
 * m_sectionIndex selects. Each row is made lazily by rowOf, and entries keep only a weak link to
 * it. Rows follow their operation's progress between willDisplayCell and didEndDisplayingCell.
 * Separately, each downloading entry watches its operation's completion and goes through
 * completionCheck, which moves it to the downloaded list or retries it. Ticks live on the entries;
 * deletion happens either by swipe, one row at a time, or as a batch that calls the manager from a
 * background queue and then trims the lists in finishDeletion. viewDidLoad must run before the
 * tab, row and button methods, because it creates the header, placeholder rows, buttons and lists
 * they use.
 */
#include "app/playback/downloads/LMDownloadCenterViewController.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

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
#include "platform/ui/TableViewOffset.h"

LM_REGISTER_CLASS(ui::ViewController, LMDownloadCenterViewController);

namespace {

constexpr double kDeleteBarHeight = 55;

// A file's length in whole megabytes; a length no count holds counts none.
int megabytes(int64_t bytes)
{
    // The division truncates, so a file of two and a half megabytes counts as 2.
    return core::checkedInteger<int>(bytes / kLMDownloadMB).value_or(0);
}

template <class List, class T>
void erase(List& list, const T& value)
{
    // Only the first match is removed, and a value that is absent leaves the list unchanged.
    const auto at = std::find(list.begin(), list.end(), value);
    if (at != list.end())
        list.erase(at);
}

} // namespace

// The row holds its download only weakly while the download holds its row weakly, so neither keeps
// the other alive and no cycle forms.
struct LMDownloadCenterViewController::DownloadRow final : LMDownloadCenterItem {
    std::weak_ptr<Download> download;
};

// Worked cases: status 2 gives tab 0 and status 3 gives tab 1; status 1 gives tab 1 when something
// is downloading and tab 0 otherwise; status 0 or any other value gives tab 0.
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
    // This holds the raw "status" until viewDidLoad maps it to a tab through initialTab.
    m_sectionIndex = core::at(query, "status").intValue();
    m_showHint = core::at(query, "showHint").boolValue();
    setTitle("下载中心");
}

void LMDownloadCenterViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    // The closures below capture this weak handle and not a strong one, so the buttons and header
    // that keep them do not own the controller.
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
    // The bar starts just below the visible area, as laid out in viewDidLayoutSubviews, and rises
    // only in edit mode.
    m_deleteButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { deleteAction(); }));
    view()->addSubview(m_deleteButton);

    // Each operation gets a fresh Download with no tick, no retry and listed set to true.
    const auto entry = [](const std::shared_ptr<LMDownloadOperation>& op) {
        auto made = std::make_shared<Download>();
        made->op = op;
        return made;
    };
    for (const auto& op : manager->downloadedItems())
        m_downloadedItems.push_back(entry(op));
    // Only downloading entries watch for completion; the downloaded ones are already complete.
    for (const auto& op : manager->downloadingItems()) {
        m_downloadingItems.push_back(entry(op));
        watchCompletion(m_downloadingItems.back());
    }

    m_sectionHeaderItem = std::make_shared<LMCourseDetailSectionHeaderItem>();
    m_sectionHeaderItem->buttonTitles.set({"已下载", "正在下载"});
    m_sectionHeaderItem->didSelectIndex = core::guarded(weak, [this](int index) { setSectionIndex(index); });

    m_storageItem = std::make_shared<LMDownloadPlaceHolderItem>();
    m_noneItem = std::make_shared<LMNoneDownloadingItem>();
    m_noneItem->dismiss = core::guarded(weak, [this] { dismiss(); });
    // The raw status read in initWithNavigatorURL becomes a tab index here.
    m_sectionIndex = initialTab(m_sectionIndex, manager->downloadingItems().empty());
    // The section must be installed first, because setSectionIndex reads the table's current row
    // count before it replaces the rows.
    setItems({m_section});
    setSectionIndex(m_sectionIndex);
    // The header strip's highlighted button is set to match the tab that was chosen.
    m_sectionHeaderItem->setSelectedIndex(m_sectionIndex);
}

void LMDownloadCenterViewController::viewDidLayoutSubviews()
{
    WListTableViewController::viewDidLayoutSubviews();
    const ui::Rect b = view()->bounds();
    tableView()->setFrame(b);
    // Just below the view, or raised by its height in edit mode.
    if (!m_deleteButton->isAnimating())
        m_deleteButton->setFrame({0, b.height() - (m_isEdit ? kDeleteBarHeight : 0), b.width(), kDeleteBarHeight});
}

LMDownloadCenterViewController::Row LMDownloadCenterViewController::rowOf(const Entry& entry, bool done)
{
    // A row that a cell or caller still holds is reused, so one download never has two rows alive
    // at once.
    if (auto row = entry->row.lock())
        return row;
    auto row = std::make_shared<DownloadRow>();
    row->download = entry;
    // A new row copies the operation's current values, because it missed every change made before
    // it existed.
    row->fillFromTask(entry->op);
    if (done) {
        row->completed.set(true);
        row->totalSize.set(entry->op->totalBytes.get());
    } else {
        row->isPause.set(entry->op->isPause.get());
        row->downloadedSize.set(entry->op->downloadedBytes.get());
        row->totalSize.set(entry->op->totalBytes.get());
        row->failed.set(entry->op->failed.get());
    }
    // Edit mode and the tick are copied too, since setEditing and tick only reach rows that were
    // alive when they ran.
    row->edit.set(m_isEdit);
    row->selected.set(entry->selected);
    entry->row = row;
    return row;
}

LMDownloadCenterViewController::Entry LMDownloadCenterViewController::entryOf(const LMDownloadCenterItem& row)
{
    // Returns null for a row not made by rowOf, for one whose download is gone, and for one whose
    // download was deleted, so taps on a stale row do nothing.
    const auto* ours = dynamic_cast<const DownloadRow*>(&row);
    auto entry = ours ? ours->download.lock() : nullptr;
    return entry && entry->listed ? entry : nullptr;
}

void LMDownloadCenterViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&)
{
    LM_ASSERT_MAIN();
    auto* shown = dynamic_cast<WTableViewCell*>(&cell);
    auto row = shown ? std::dynamic_pointer_cast<LMDownloadCenterItem>(shown->tableViewCellItem()) : nullptr;
    // Completed rows never change, and a row that already has bindings is not bound a second time.
    if (!row || row->completed.get() || row->binding.size() > 0)
        return;
    // The row follows whichever operation it holds, a replacement included.
    using Op = LMDownloadOperation;
    // The observers hold the row weakly, so the subscriptions do not keep it alive;
    // didEndDisplayingCell clears them when the cell leaves the screen.
    const std::weak_ptr<LMDownloadCenterItem> weakRow = row;
    row->binding += core::observeChain(row->downloadTask, [](Op& op) -> auto& { return op.isPause; },
                                       core::guarded(weakRow, [](LMDownloadCenterItem& r, bool on) { r.isPause.set(on); }));
    row->binding += core::observeChain(row->downloadTask, [](Op& op) -> auto& { return op.downloadedBytes; },
                                       core::guarded(weakRow, [](LMDownloadCenterItem& r, int64_t n) { r.downloadedSize.set(n); }));
    row->binding += core::observeChain(row->downloadTask, [](Op& op) -> auto& { return op.totalBytes; },
                                       core::guarded(weakRow, [](LMDownloadCenterItem& r, int64_t n) { r.totalSize.set(n); }));
    row->binding += core::observeChain(row->downloadTask, [](Op& op) -> auto& { return op.failed; },
                                       core::guarded(weakRow, [](LMDownloadCenterItem& r, bool on) { r.failed.set(on); }));
}

void LMDownloadCenterViewController::didEndDisplayingCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&)
{
    LM_ASSERT_MAIN();
    auto* shown = dynamic_cast<WTableViewCell*>(&cell);
    if (auto row = shown ? std::dynamic_pointer_cast<LMDownloadCenterItem>(shown->tableViewCellItem()) : nullptr)
        row->binding.clear();
}

void LMDownloadCenterViewController::watchCompletion(const Entry& entry)
{
    const auto weak = weakSelf<LMDownloadCenterViewController>();
    const std::weak_ptr<Download> weakEntry = entry;
    // The previous subscription is dropped first, so after replaceTask only the current operation
    // can report.
    entry->completion.clear();
    entry->completion += entry->op->completed.subscribe([weak, weakEntry](bool on) {
        auto self = weak.lock();
        auto e = weakEntry.lock();
        // Only a report of true acts, and a report that arrives after the controller or the entry
        // has gone is ignored.
        if (!on || !self || !e)
            return;
        // The row is marked completed before the check; completionCheck sets it back to false if
        // the file turns out not to be whole.
        if (auto row = e->row.lock())
            row->completed.set(true);
        self->completionCheck(e);
    });
}

void LMDownloadCenterViewController::replaceTask(const Entry& entry, const std::shared_ptr<LMDownloadOperation>& fresh)
{
    entry->op = fresh;
    // The row's downloadTask changes too, so the observers set up in willDisplayCell follow the
    // new operation.
    if (auto row = entry->row.lock())
        row->downloadTask.set(fresh);
    watchCompletion(entry);
}

void LMDownloadCenterViewController::completionCheck(const Entry& entry)
{
    auto task = entry->op;
    // A download that has been deleted, or has already moved to the downloaded list, is not
    // handled twice.
    if (std::find(m_downloadingItems.begin(), m_downloadingItems.end(), entry) == m_downloadingItems.end())
        return; // deleted meanwhile
    if (task->hasWholeFile()) {
        entry->completion.clear();
        erase(m_downloadingItems, entry);
        // The tick is cleared so the download does not arrive on the downloaded tab already
        // ticked.
        tick(*entry, false);
        m_downloadedItems.push_back(entry);
        m_sectionHeaderItem->setSelectedIndex(0);
        // Rebuilt at once: the strip reports its choice back only while it is on screen.
        setSectionIndex(0);
        return;
    }
    auto manager = LMDownloadManager::sharedInstance();
    // The first bad file is retried once; if the manager returns no new operation, the entry keeps
    // its old one. A second bad file is handed to failOperation.
    if (!entry->redownloaded) {
        entry->redownloaded = true;
        WViewController::showHint("下载错误，正在重新下载", 1);
        if (auto fresh = manager->redownloadOperation(task))
            replaceTask(entry, fresh);
    } else {
        manager->failOperation(task);
    }
    if (auto row = entry->row.lock())
        row->completed.set(false);
    // The row is a downloading one again.
    if (m_sectionIndex == 1)
        tableView()->reloadData();
}

// For example, three downloaded files give 4 rows with the storage row; no downloads in progress
// give 1 row, the empty-downloads one; two in progress give 2.
size_t LMDownloadCenterViewController::shownCount()
{
    if (m_sectionIndex == 0)
        return m_downloadedItems.size() + 1;
    return std::max<size_t>(m_downloadingItems.size(), 1);
}

int LMDownloadCenterViewController::numberOfRowsInSection(ui::TableView&, int section)
{
    LM_ASSERT_MAIN();
    return section == 0 ? int(shownCount()) : 0;
}

std::shared_ptr<WTableViewCellItem> LMDownloadCenterViewController::objectForTableView(ui::TableView&, const ui::IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    if (indexPath.section != 0 || indexPath.row < 0)
        return nullptr;
    const auto& list = shownDownloads();
    const size_t at = size_t(indexPath.row);
    // Tab 0 passes done as true, so those rows are built as finished ones.
    if (at < list.size())
        return rowOf(list[at], m_sectionIndex == 0);
    // Only the index just past the downloads maps to a placeholder. On tab 1 with downloads
    // present that index gets null, and shownCount never offers it anyway.
    if (at != list.size())
        return nullptr;
    if (m_sectionIndex == 0)
        return m_storageItem;
    return list.empty() ? std::static_pointer_cast<WTableViewCellItem>(m_noneItem) : nullptr;
}

double LMDownloadCenterViewController::heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    // Every download row has one height: asked for all rows, it makes none of them.
    if (indexPath.section == 0 && indexPath.row >= 0 && size_t(indexPath.row) < shownDownloads().size())
        return 80;
    return WListTableViewController::heightForRowAtIndexPath(tableView, indexPath);
}

// Both lists are counted, so rows of the hidden tab that are still held are counted as well.
size_t LMDownloadCenterViewController::liveRows() const
{
    size_t n = 0;
    for (const auto* list : {&m_downloadedItems, &m_downloadingItems})
        for (const auto& entry : *list)
            n += entry->row.expired() ? 0 : 1;
    return n;
}

size_t LMDownloadCenterViewController::boundRows() const
{
    size_t n = 0;
    for (const auto* list : {&m_downloadedItems, &m_downloadingItems})
        for (const auto& entry : *list)
            if (auto row = entry->row.lock())
                n += row->binding.size() > 0 ? 1 : 0;
    return n;
}

void LMDownloadCenterViewController::setSectionIndex(int index)
{
    LM_ASSERT_MAIN();
    auto table = tableView();
    const int current = m_sectionIndex;
    // The count is taken before the tab changes, because numberOfRowsInSection depends on
    // m_sectionIndex; a table with no sections yet counts as 0.
    const size_t oldCount = table->numberOfSections() > 0 ? size_t(table->numberOfRowsInSection(0)) : 0;
    if (index != current) {
        // Ticks are cleared only on the tab being left. Calling this with the current tab still
        // rebuilds its rows, which completionCheck relies on.
        tickAll(shownDownloads(), false);
        m_sectionIndex = index;
    }
    if (index == 0) {
        PZLogEvent("DownloadCenterComplete");
        int size = 0;
        // Each file is truncated on its own, so two files of one and a half megabytes add up to 2,
        // not 3.
        for (const auto& entry : m_downloadedItems)
            size += megabytes(entry->op->totalBytes.get());
        m_storageItem->size.set(size);
    } else if (index == 1) {
        PZLogEvent("DownloadCenterDownloading");
    }
    LMCourseDetailRows::replaceTabRows(*table, 0, oldCount, shownCount(), current, index);
}

std::shared_ptr<WTableViewCellItem> LMDownloadCenterViewController::objectForTableviewSectionHeader(ui::TableView&, int section)
{
    LM_ASSERT_MAIN();
    return section == 0 ? m_sectionHeaderItem : nullptr;
}

void LMDownloadCenterViewController::didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView&,
                                                     const std::optional<ui::IndexPath>& indexPath)
{
    LM_ASSERT_MAIN();
    auto row = std::dynamic_pointer_cast<LMDownloadCenterItem>(object);
    auto entry = row ? entryOf(*row) : nullptr;
    if (!entry)
        return;
    // In edit mode a tap toggles the tick, and on either tab it never plays or pauses anything.
    if (m_isEdit) {
        tick(*entry, !entry->selected);
        return;
    }
    if (m_sectionIndex == 1)
        tapDownloading(entry);
    else
        tapDownloaded(row);
}

void LMDownloadCenterViewController::tapDownloading(const Entry& entry)
{
    // Without a network connection nothing changes, not even the pause flag.
    if (!net::Reachability::shared().isReachable()) {
        WViewController::showHint("请检查网络", 1);
        return;
    }
    auto task = entry->op;
    auto manager = LMDownloadManager::sharedInstance();
    // A failed download starts again from its partial file at the first tap.
    const bool pause = !task->failed.get() && !task->isPause.get();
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
        replaceTask(entry, fresh);
}

void LMDownloadCenterViewController::tapDownloaded(const Row& row)
{
    // An expired lesson only shows a hint and opens nothing.
    if (row->isExpired(core::now())) {
        WViewController::showHint("课程已过期", 1);
        return;
    }
    auto task = row->downloadTask.get();
    // A row without a task passes an empty path.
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
    // The flag is set before the rows are walked, so any row that rowOf makes afterwards picks up
    // the current mode.
    m_isEdit = on;
    setRightButtons();
    // Only rows alive show it; a row made later takes it from here.
    for (const auto* list : {&m_downloadedItems, &m_downloadingItems})
        for (const auto& entry : *list)
            if (auto row = entry->row.lock())
                row->edit.set(on);
    const ui::Rect b = view()->bounds();
    ui::View::animate(0.5, [&] {
        // This uses the same frame formula as viewDidLayoutSubviews, so a later layout pass keeps
        // the bar where the animation left it.
        m_deleteButton->setFrame({0, b.height() - (on ? kDeleteBarHeight : 0), b.width(), kDeleteBarHeight});
        insetTableUnderDeleteBar(on ? kDeleteBarHeight : 0);
    });
}

void LMDownloadCenterViewController::insetTableUnderDeleteBar(double inset)
{
    // Only the change is applied, so bottom insets set elsewhere survive. For example, going from
    // 0 to 55 adds 55, going from 55 to 0 removes 55, and a repeat of the same value changes
    // nothing.
    const double change = inset - std::exchange(m_deleteBarInset, inset);
    if (change == 0)
        return;
    auto table = tableView();
    ui::EdgeInsets content = table->contentInset();
    content.bottom = std::max(0.0, content.bottom + change);
    table->setContentInset(content);
    // Left at its end, the list follows the bar down rather than leave a gap where it was.
    ui::keepOffsetWithinContent(*table);
}

void LMDownloadCenterViewController::tick(Download& entry, bool on)
{
    // An unchanged tick neither writes nor notifies the row.
    if (entry.selected == on)
        return;
    entry.selected = on;
    if (auto row = entry.row.lock())
        row->selected.set(on);
}

void LMDownloadCenterViewController::tickAll(std::vector<Entry>& list, bool on)
{
    for (const auto& entry : list)
        tick(*entry, on);
}

size_t LMDownloadCenterViewController::tickedCount(const std::vector<Entry>& list)
{
    return size_t(std::count_if(list.begin(), list.end(), [](const Entry& entry) { return entry->selected; }));
}

void LMDownloadCenterViewController::editAction() { setEditing(true); }

void LMDownloadCenterViewController::commitAction()
{
    LM_ASSERT_MAIN();
    setEditing(false);
    tickAll(shownDownloads(), false);
}

void LMDownloadCenterViewController::selectAllAction()
{
    LM_ASSERT_MAIN();
    auto& list = shownDownloads();
    // If some are unticked, all become ticked; if all are ticked, all become unticked. For
    // example, 2 of 3 ticked gives 3 of 3, and 3 of 3 gives 0. On an empty list the result is
    // false and nothing changes.
    tickAll(list, tickedCount(list) < list.size());
}

void LMDownloadCenterViewController::deleteAction()
{
    LM_ASSERT_MAIN();
    // With nothing ticked, a hint shows and no confirmation is asked.
    if (tickedCount(shownDownloads()) == 0) {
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
    std::vector<std::pair<std::shared_ptr<LMDownloadOperation>, std::weak_ptr<Download>>> going;
    for (const auto& entry : shownDownloads())
        if (entry->selected) {
            // Each operation is captured as it is now, and the download is captured weakly;
            // m_deleting holds the download strongly until finishDeletion has used it.
            going.emplace_back(entry->op, entry);
            m_deleting.push_back(entry);
        }
    if (going.empty())
        return;
    showLoading(std::nullopt, true);
    const auto weak = weakSelf<LMDownloadCenterViewController>();
    // The manager belongs to the main thread: each deletion hops there, one at a time.
    core::DispatchQueue::global().async([weak, going = std::move(going), manager = LMDownloadManager::sharedInstance()] {
        for (const auto& item : going) {
            // Named, not bound: clang 14 (the parse-alone check) captures no structured binding.
            const auto& task = item.first;
            const auto& download = item.second;
            // The pause runs on the background queue. Each manager call then waits on the main
            // queue, so the deletions run strictly one after another.
            task->pause();
            core::dispatchMainSync([&] {
                manager->deleteOperation(task);
                // One that finished meanwhile may have been given a new operation: that goes too.
                if (auto entry = download.lock(); entry && entry->op != task)
                    manager->deleteOperation(entry->op);
            });
        }
        // The final step reaches the controller only through the weak handle.
        core::dispatchMainSync(core::guarded(weak, [](LMDownloadCenterViewController& self) { self.finishDeletion(); }));
    });
}

// By the downloads, not their operations: a download that finished while the deletions went on
// has been given a new operation.
void LMDownloadCenterViewController::finishDeletion()
{
    // The pending list is emptied here, so a later batch starts from nothing.
    const auto deleted = std::exchange(m_deleting, {});
    const std::unordered_set<const Download*> going = [&] {
        std::unordered_set<const Download*> set;
        for (const auto& entry : deleted)
            set.insert(entry.get());
        return set;
    }();
    const bool wasEmpty = m_downloadingItems.empty();
    std::vector<ui::IndexPath> gone;
    // Index paths are taken from the shown list before any entry is erased, so they match the rows
    // the table still has.
    const auto& shown = shownDownloads();
    for (size_t i = 0; i < shown.size(); ++i)
        if (going.count(shown[i].get()))
            gone.push_back({0, int(i)});
    int freed = 0;
    for (auto* list : {&m_downloadedItems, &m_downloadingItems}) {
        // Both lists are searched, and only entries from the downloaded list add to the freed
        // storage.
        std::erase_if(*list, [&](const Entry& entry) {
            if (!going.count(entry.get()))
                return false;
            if (list == &m_downloadedItems)
                freed += megabytes(entry->op->totalBytes.get());
            // A row still held by a cell turns stale here, and entryOf ignores it from now on.
            entry->listed = false;
            return true;
        });
    }
    // The storage figure is clamped at 0 so it never shows a negative size.
    m_storageItem->size.set(std::max(0, m_storageItem->size.get() - freed));
    const auto added = fillEmptyDownloadingTab(wasEmpty);
    hideLoading(true);
    auto table = tableView();
    table->beginUpdates();
    table->deleteRowsAtIndexPaths(gone, ui::TableViewRowAnimation::Top);
    table->insertRowsAtIndexPaths(added, ui::TableViewRowAnimation::Top);
    table->endUpdates();
}

std::vector<ui::IndexPath> LMDownloadCenterViewController::fillEmptyDownloadingTab(bool wasEmpty)
{
    // The placeholder row is added only when the downloading tab is shown and its list went from
    // some downloads to none. For example, deleting the last of one download deletes one row and
    // inserts {0,0}, so the count stays 1.
    if (m_sectionIndex != 1 || wasEmpty || !m_downloadingItems.empty())
        return {};
    return {{0, 0}};
}

bool LMDownloadCenterViewController::canEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    // The storage and empty-downloads rows cannot be swiped; only download rows can.
    return std::dynamic_pointer_cast<LMDownloadCenterItem>(objectForTableView(tableView, indexPath)) != nullptr;
}

void LMDownloadCenterViewController::commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                                        const ui::IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    if (style != ui::TableViewCellEditingStyle::Delete)
        return;
    auto& list = shownDownloads();
    if (indexPath.section != 0 || indexPath.row < 0 || size_t(indexPath.row) >= list.size())
        return;
    const Entry entry = list[size_t(indexPath.row)];
    const bool wasEmpty = m_downloadingItems.empty();
    // The model shrinks before the table deletes the row, so the table's new count matches
    // shownCount. A swipe deletes without the confirmation alert.
    list.erase(list.begin() + indexPath.row);
    tableView.deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Top);
    if (m_sectionIndex == 0)
        m_storageItem->size.set(std::max(0, m_storageItem->size.get() - megabytes(entry->op->totalBytes.get())));
    entry->listed = false;
    const auto added = fillEmptyDownloadingTab(wasEmpty);
    if (!added.empty())
        tableView.insertRowsAtIndexPaths(added, ui::TableViewRowAnimation::Top);
    // The manager is told last, after the row and the entry are already gone from the screen.
    LMDownloadManager::sharedInstance()->deleteOperation(entry->op);
}

void LMDownloadCenterViewController::finish()
{
    // Whichever comes first, dismiss or leaving the parent, runs the callback; the second call
    // returns here.
    if (std::exchange(m_finished, true))
        return;
    // A copy of the callback is run, so it stays valid even if running it replaces m_complete.
    if (auto complete = m_complete)
        complete();
}

void LMDownloadCenterViewController::dismiss()
{
    LM_ASSERT_MAIN();
    // The strong reference keeps the controller alive through finish and the base dismissal, even
    // if either drops its other owners.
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
