#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/kit/PZTableViewDelegate.h"
#include "app/kit/PZtableSectionView.h"
#include "app/kit/WScrollViewController.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"

// The base table screen: rows are items. It asks objectForTableView for the item of a row,
// builds and reuses the item's cell, takes heights from the items (cached), turns section
// header and footer items into views (the same view again for the same item, so a reload keeps
// a header's controls under the finger), and dispatches selection: an item's route action opens
// on the next turn of the main queue through the navigator; otherwise its callback runs at once.
// Main thread only.
class WTableViewController : public WScrollViewController,
                             public ui::TableViewDataSource,
                             public PZTableViewDelegate {
public:
    std::shared_ptr<ui::TableView> tableView() const;
    virtual ui::TableViewStyle tableViewStyle() const { return ui::TableViewStyle::Plain; }
    // The table to make (a WTableView here).
    virtual std::shared_ptr<ui::TableView> makeTableView(const ui::Rect& frame, ui::TableViewStyle style);
    void createScrollView() override;

    void viewDidLoad() override;

    // Rows.
    int numberOfRowsInSection(ui::TableView&, int) override { return 0; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    // Section headers and footers from items.
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> viewForFooterInSection(ui::TableView& tableView, int section) override;
    double heightForHeaderInSection(ui::TableView& tableView, int section) override;
    double heightForFooterInSection(ui::TableView& tableView, int section) override;

    // Hooks.
    std::shared_ptr<WTableViewCellItem> objectForTableView(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                         const std::optional<ui::IndexPath>& indexPath) override;

    // A section view was tapped: selected as a row without an index path.
    void sectionViewDidClicked(PZtableSectionView& sectionView);

protected:
    // The view set with setEmptyView, else a new one reading "暂无数据"; screens show it themselves.
    virtual std::shared_ptr<ui::View> emptyView();
    void setEmptyView(std::shared_ptr<ui::View> view) { m_emptyView = std::move(view); }

private:
    std::shared_ptr<ui::View> createCommonSectionView(const std::shared_ptr<WTableViewCellItem>& item, ui::TableView& tableView);
    double sectionHeight(const std::shared_ptr<WTableViewCellItem>& item, ui::TableView& tableView);

    std::shared_ptr<ui::View> m_emptyView;
    // The section views made, each for its item while the item lives.
    std::vector<std::pair<std::weak_ptr<WTableViewCellItem>, std::shared_ptr<PZtableSectionView>>> m_sectionViews;
};
