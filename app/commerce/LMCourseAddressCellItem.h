#pragma once

#include <memory>

#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/View.h"

class LMAddressCellItem;

// The paid sign-up form's row for where printed materials go: the learner's default delivery
// address. Selecting it opens the address list (the form does that).
class LMCourseAddressCellItem : public WTableViewCellItem {
public:
    std::string cellClass() const override { return "LMCourseAddressCell"; }
    double heightForTableView(ui::TableView&) override { return 123; }
};

// Follows the default address while shown; without one it asks for an address.
class LMCourseAddressCell : public WTableViewCell {
public:
    LMCourseAddressCell();

    // Province, then the two region names, then the street, as the address form writes them.
    static std::string addressText(const LMAddressCellItem& address);

    const std::shared_ptr<WLabel>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<WLabel>& nameLabel() const { return m_nameLabel; }
    const std::shared_ptr<WLabel>& telLabel() const { return m_telLabel; }
    const std::shared_ptr<WLabel>& addressLabel() const { return m_addressLabel; }
    const std::shared_ptr<WLabel>& emptyLabel() const { return m_emptyLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

private:
    void showAddress(const std::shared_ptr<LMAddressCellItem>& address);

    std::shared_ptr<ui::View> m_topLine;
    std::shared_ptr<WLabel> m_titleLabel;
    std::shared_ptr<ui::View> m_line;
    std::shared_ptr<WLabel> m_nameLabel;
    std::shared_ptr<WLabel> m_telLabel;
    std::shared_ptr<WLabel> m_addressLabel;
    std::shared_ptr<WLabel> m_emptyLabel;
};
