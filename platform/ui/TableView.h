#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ListCells.h"
#include "platform/ui/TableBatch.h"
#include "platform/ui/ReuseQueue.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

namespace ui {

class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellSeparatorStyle { None, SingleLine };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

// A height answer meaning "the table's own": rowHeight for rows; for headers and footers
// sectionHeaderHeight / sectionFooterHeight when the section has a title (always in the
// grouped style), else 0.
inline constexpr double kTableViewAutomaticDimension = -1;

// Where a table's rows come from.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    // Usually a dequeued cell, else a new one with the same reuse identifier.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
    // A title gives the section a standard header (or footer) when the delegate has no view for it.
    virtual std::string titleForHeaderInSection(TableView&, int) { return {}; }
    virtual std::string titleForFooterInSection(TableView&, int) { return {}; }
    // Editable rows can be swiped to uncover a delete button, which commits the delete here.
    virtual bool canEditRowAtIndexPath(TableView&, const IndexPath&) { return false; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath&) {}
};

// What a table asks and tells its owner, besides the scrolling messages. The scroll view's
// delegate is the table's delegate when it is one of these.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual double heightForRowAtIndexPath(TableView&, const IndexPath&) { return kTableViewAutomaticDimension; }
    virtual double heightForHeaderInSection(TableView&, int) { return kTableViewAutomaticDimension; }
    virtual double heightForFooterInSection(TableView&, int) { return kTableViewAutomaticDimension; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, int) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual bool shouldHighlightRowAtIndexPath(TableView&, const IndexPath&) { return true; }
    // The row to select instead, or none to select nothing.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) { return indexPath; }
    virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, const IndexPath&)
    {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) { return "删除"; }
};

// A scroll view of rows in sections, each section with an optional header and footer, between
// an optional table header and footer view. Only the rows in view have cells: layout asks the
// data source for the rows that came into view and puts the cells that left it in a queue by
// reuse identifier, from which cellForRowAtIndexPath takes them again. Heights are asked for
// every row on reloadData and kept until the next reload or update. A tap on a row highlights
// it on touch down and selects it on touch up; a swipe left on an editable row uncovers its
// delete button. Batch updates check the new counts against the old counts and the changes;
// on a mismatch the table logs it and reloads everything.
//   auto table = std::make_shared<TableView>(Rect{0, 0, 375, 667});
//   table->setDataSource(controller);  table->setDelegate(controller);
//   table->beginUpdates();  table->deleteRowsAtIndexPaths({{0, 2}}, TableViewRowAnimation::Fade);  table->endUpdates();
// Main thread only. Data source and delegate are held weakly; their calls may re-enter the
// table (a delegate reloading from didSelect). Destroying it drops its cells.
class TableView : public ScrollView {
public:
    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);

    TableViewStyle style() const { return m_style; }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    // The scroll delegate when it is a table delegate.
    std::shared_ptr<TableViewDelegate> tableDelegate() const;

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height);
    TableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const Color& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const Color& color);
    const EdgeInsets& separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(const EdgeInsets& inset);
    // Above the first section and below the last, as wide as the table, as tall as set.
    const std::shared_ptr<View>& tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(std::shared_ptr<View> view);

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool on);
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool on) { m_allowsMultipleSelection = on; }
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool on) { m_allowsSelectionDuringEditing = on; }
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);

    // Data. Counts and heights come from the data source and delegate at reload.
    void reloadData();
    void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    // Changes between begin and end apply together: deletions in the old numbering,
    // insertions in the new. Outside a begin/end pair each call is its own batch.
    void beginUpdates();
    void endUpdates();
    void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    int numberOfSections();
    int numberOfRowsInSection(int section);

    // Reuse. Without a registered maker the plain dequeue answers null when the queue is empty;
    // the one with an index path makes a cell with the maker registered for the identifier.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier, const IndexPath&);
    void registerCell(const std::string& identifier, ReuseQueue<TableViewCell>::Factory make);

    // Geometry, in the table's content coordinates.
    Rect rectForSection(int section);
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    Rect rectForHeaderInSection(int section);
    Rect rectForFooterInSection(int section);
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);
    std::vector<IndexPath> indexPathsForRowsInRect(const Rect& rect);
    // Visible rows only: the cells on screen after any pending layout.
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::shared_ptr<View> headerViewForSection(int section);
    std::shared_ptr<View> footerViewForSection(int section);
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    // Selection made in code tells the delegate nothing.
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const { return {m_cells.selected.begin(), m_cells.selected.end()}; }
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    // A mostly sideways drag that starts on an editable row swipes it; the rest scrolls.
    void handlePan(PanGestureRecognizer& pan) override;

private:
    struct Section {
        double top = 0;
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowTops; // one more than the rows: the last is the rows' end
        int rows() const { return int(rowTops.size()) - 1; }
        double height() const { return headerHeight + rowTops.back() + footerHeight; }
    };

    void ensureData();
    void computeGeometry();
    // The table header and footer views around the sections, and the content size.
    void placeTableViews();
    double automaticHeight(int section, bool header);
    bool isValid(const IndexPath& indexPath) const;
    void applyUpdates(const TableBatch& updates);
    void retireCell(const IndexPath& indexPath, const std::shared_ptr<TableViewCell>& cell);
    void retireAll();
    void layoutCells();
    void layoutSectionViews(std::map<int, std::shared_ptr<View>>& views, bool header);
    void configureCell(TableViewCell& cell, const IndexPath& indexPath, bool isLastInSection);
    std::shared_ptr<View> makeSectionView(int section, bool header, const Rect& rect);
    void selectByUser(const IndexPath& indexPath);
    void hideDeleteConfirmation();
    void handleSwipe(PanGestureRecognizer& pan);
    template <class Change>
    void batch(Change change);

    TableViewStyle m_style;
    std::weak_ptr<TableViewDataSource> m_dataSource;
    double m_rowHeight = 44;
    double m_sectionHeaderHeight;
    double m_sectionFooterHeight;
    TableViewCellSeparatorStyle m_separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    Color m_separatorColor = Color::hex(0xC8C7CC);
    EdgeInsets m_separatorInset{0, 15, 0, 0};
    std::shared_ptr<View> m_tableHeaderView;
    std::shared_ptr<View> m_tableFooterView;
    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;
    bool m_allowsSelectionDuringEditing = false;
    bool m_editing = false;

    bool m_needsReload = true;
    bool m_loading = false;
    std::vector<Section> m_sections;
    double m_sectionsTop = 0;
    ListCells<TableViewCell> m_cells;
    std::map<int, std::shared_ptr<View>> m_headers;
    std::map<int, std::shared_ptr<View>> m_footers;
    ReuseQueue<TableViewCell> m_reuse;
    int m_updateDepth = 0;
    TableBatch m_updates;

    std::optional<IndexPath> m_swiping;       // the row a sideways drag is sliding
    std::optional<IndexPath> m_confirmingDelete; // the row showing its delete button
    double m_deleteWidth = 0;
};

} // namespace ui
