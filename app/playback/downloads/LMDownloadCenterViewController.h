#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Classes/Courses/LMCourseDetailSectionHeaderItem.h"
#include "app/kit/WListTableViewController.h"
#include "app/playback/downloads/LMDownloadCenterItem.h"
#include "app/playback/downloads/LMDownloadPlaceHolderItem.h"
#include "app/playback/downloads/LMNoneDownloadingItem.h"
#include "platform/core/Lifetime.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"

// The learner's lesson downloads in two tabs: "已下载" (finished files and the storage they take)
// and "正在下载" (downloads under way, with progress). A tap plays a downloaded lesson through
// "lm://local_player" unless its viewing right has ended, or pauses and resumes a download; a
// failed download starts again on a tap. Edit mode ticks rows and deletes them off the main
// thread; a row can also be swiped away. A finished file that is missing or of the wrong size
// is downloaded once more, then shown as failed.
//   URLAction::openWithQuery("lm://download_center", {{"status", 3}});   // the downloading tab
// Query: "status" (0/1 a tab, falling back to the downloaded tab when nothing is downloading; 2 or
// 3 the downloaded or downloading tab), "complete" (run once when the screen is left), "showHint".
// Main thread, except the batch delete's calls into the download manager. The lists are
// snapshots of the manager's taken when the screen loads. A row object is made only when the
// table asks for it, and follows its download's progress only while its cell is on screen, so
// the screen costs what it shows; a tick lives on its download alone, which its row shows.
class LMDownloadCenterViewController : public WListTableViewController {
public:
    using Row = std::shared_ptr<LMDownloadCenterItem>;

    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;
    bool autoGenerateBackBarButtonItem() const override { return true; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Shows tab t (0 downloaded, 1 downloading); a tab change clears the ticks.
    void setSectionIndex(int index);
    bool showHint() const { return m_showHint; }

    void didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                         const std::optional<ui::IndexPath>& indexPath) override;
    std::shared_ptr<WTableViewCellItem> objectForTableviewSectionHeader(ui::TableView& tableView, int section) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<WTableViewCellItem> objectForTableView(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void willDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;
    void didEndDisplayingCell(ui::TableView& tableView, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style, const ui::IndexPath& indexPath) override;

    void dismiss() override;
    void didMoveToParentViewController(ui::ViewController* parent) override;

    // Row objects alive now, and those following their download: both bounded by the cells.
    size_t liveRows() const;
    size_t boundRows() const;

private:
    // One download of a tab: what a row is made from, and what must outlive the row.
    struct Download {
        std::shared_ptr<LMDownloadOperation> op;
        std::weak_ptr<LMDownloadCenterItem> row; // while a cell or a caller holds it
        core::Lifetime completion;               // a downloading one's end
        bool selected = false;                   // ticked in edit mode
        bool redownloaded = false;
        bool listed = true; // false once deleted
    };
    using Entry = std::shared_ptr<Download>;
    // The row of a download, which knows it.
    struct DownloadRow;

    // The tab a "status" opens on.
    static int initialTab(int status, bool nothingDownloading);
    // The bar buttons' and the delete bar's actions.
    void editAction();
    void commitAction();
    void selectAllAction();
    // Asks before deleting the ticked rows.
    void deleteAction();
    // Deletes the ticked rows: their downloads go off the main thread under the loading overlay.
    void deleteSelected();
    // The current tab's downloads, and the one a row shows.
    std::vector<Entry>& shownDownloads() { return m_sectionIndex == 0 ? m_downloadedItems : m_downloadingItems; }
    static Entry entryOf(const LMDownloadCenterItem& row);
    // The row of a download (a finished one when done), made on the first ask and kept while
    // someone holds it.
    Row rowOf(const Entry& entry, bool done);
    // Rows of downloads and the storage or empty-downloads row after them.
    size_t shownCount();
    void watchCompletion(const Entry& entry);
    // Gives a download a new operation (a resumed or repeated transfer).
    void replaceTask(const Entry& entry, const std::shared_ptr<LMDownloadOperation>& fresh);
    // A download reported its file complete: it moves to the downloaded tab when the file is
    // there with the expected size; otherwise it downloads again once, then shows as failed.
    void completionCheck(const Entry& entry);
    void tapDownloading(const Entry& entry);
    void tapDownloaded(const Row& row);
    void setEditing(bool on);
    // While the delete bar shows, the table's end stops above it: the bar's height joins the
    // table's bottom inset, and goes again with the bar.
    void insetTableUnderDeleteBar(double inset);
    void setRightButtons();
    // Ticks or unticks a download, and shows it on its row if alive.
    static void tick(Download& entry, bool on);
    static void tickAll(std::vector<Entry>& list, bool on);
    static size_t tickedCount(const std::vector<Entry>& list);
    void finishDeletion();
    // The empty-downloads row in a downloading tab just emptied; its index path when added.
    std::vector<ui::IndexPath> fillEmptyDownloadingTab(bool wasEmpty);
    // Runs the "complete" callback, once.
    void finish();

    int m_sectionIndex = 0;
    bool m_showHint = false;
    bool m_isEdit = false;
    double m_deleteBarInset = 0; // the part of the table's bottom inset that is the bar's
    std::function<void()> m_complete;
    std::vector<Entry> m_downloadedItems;
    std::vector<Entry> m_deleting; // asked to go, until the manager has deleted them
    std::vector<Entry> m_downloadingItems;
    std::shared_ptr<WTableSection> m_section = WTableSection::make();
    std::shared_ptr<LMCourseDetailSectionHeaderItem> m_sectionHeaderItem;
    std::shared_ptr<LMDownloadPlaceHolderItem> m_storageItem;
    std::shared_ptr<LMNoneDownloadingItem> m_noneItem;
    std::shared_ptr<ui::Button> m_editButton, m_doneButton, m_selectAllButton;
    std::shared_ptr<ui::BarButtonItem> m_editBarItem, m_doneBarItem, m_selectAllBarItem;
    std::shared_ptr<ui::Button> m_deleteButton;
    bool m_finished = false;
};
