#pragma once

#include <memory>

#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/core/Observable.h"
#include "platform/ui/Label.h"

// The last row of the download centre's downloaded tab: the storage the finished files take,
// in whole MB.
class LMDownloadPlaceHolderItem : public WTableViewCellItem {
public:
    core::Observable<int> size{0};

    std::string cellClass() const override { return "LMDownloadPlaceHolderCell"; }
    double heightForTableView(ui::TableView&) override { return 90; }
};

// "共%@M" centred; selecting it changes nothing.
class LMDownloadPlaceHolderCell : public WTableViewCell {
public:
    LMDownloadPlaceHolderCell();

    const std::shared_ptr<ui::Label>& sizeLabel() const { return m_sizeLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;
    void setSelected(bool, bool = false) override {}
    void setHighlighted(bool, bool = false) override {}

private:
    std::shared_ptr<ui::Label> m_sizeLabel;
};
