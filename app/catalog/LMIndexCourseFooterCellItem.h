#pragma once

#include <memory>

#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/Button.h"

// A "查看全部" row under a course list, opening the full catalogue. Kept for lists that want
// one; the discover screen shows none.
class LMIndexCourseFooterCellItem : public WTableViewCellItem {
public:
    std::string cellClass() const override { return "LMIndexCourseFooterCell"; }
    double heightForTableView(ui::TableView&) override { return 60; }
};

class LMIndexCourseFooterCell : public WTableViewCell {
public:
    LMIndexCourseFooterCell();

    const std::shared_ptr<ui::Button>& moreBtn() const { return m_moreBtn; }

    void layoutSubviews() override;
    void gotoTotal();

private:
    std::shared_ptr<ui::Button> m_moreBtn;
};
