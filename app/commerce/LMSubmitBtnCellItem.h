#pragma once

#include <memory>

#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/Button.h"

// The sign-up forms' green "确认报名" button row. Its action callback is the submission, run by
// the button and by a tap on the row around it.
//   row->applyActionBlock([weak](auto&, auto&) { ... });
class LMSubmitBtnCellItem : public WTableViewCellItem {
public:
    std::string cellClass() const override { return "LMSubmitBtnCell"; }
    double heightForTableView(ui::TableView&) override { return 38; }
};

class LMSubmitBtnCell : public WTableViewCell {
public:
    LMSubmitBtnCell();

    const std::shared_ptr<ui::Button>& submitBtn() const { return m_submitBtn; }

    void layoutSubviews() override;

private:
    void submit();

    std::shared_ptr<ui::Button> m_submitBtn;
};
