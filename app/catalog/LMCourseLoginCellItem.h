#pragma once

#include <memory>
#include <string>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

// My courses while signed out: an invitation to sign in with a button that opens the sign-in
// screen, filling the table.
class LMCourseLoginCellItem : public WTableViewCellItem {
public:
    std::string cellClass() const override { return "LMCourseLoginCell"; }
    double heightForTableView(ui::TableView& tableView) override { return tableView.bounds().height(); }
};

class LMCourseLoginCell : public WTableViewCell {
public:
    LMCourseLoginCell();

    const std::shared_ptr<WLabel>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ui::Button>& loginButton() const { return m_loginButton; }

    void layoutSubviews() override;
    void login();

private:
    std::shared_ptr<WLabel> m_titleLabel;
    std::shared_ptr<ui::Button> m_loginButton;
};
