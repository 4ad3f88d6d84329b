#pragma once

#include <cstdint>
#include <memory>

#include "app/commerce/LMAddressCellItem.h"
#include "app/kit/WLabel.h"
#include "app/kit/WTableViewCell.h"
#include "platform/ui/Button.h"
#include "platform/core/Observable.h"
#include "platform/ui/ImageView.h"

// The row of one delivery address (LMAddressCellItem): the default check box with its label,
// edit and delete, then the recipient, the mobile number and the address with its region. The
// check box and its label follow the record's flag. Its buttons report "setDefault", "edit" and
// "delete" to the list screen.
class LMAddressCell : public WTableViewCell {
public:
    LMAddressCell();

    const std::shared_ptr<ui::Button>& checkBtn() const { return m_checkBtn; }
    const std::shared_ptr<ui::Button>& editButton() const { return m_editButton; }
    const std::shared_ptr<ui::Button>& deleteButton() const { return m_deleteButton; }
    const std::shared_ptr<WLabel>& defaultLabel() const { return m_defaultLabel; }
    const std::shared_ptr<WLabel>& nameLabel() const { return m_nameLabel; }
    const std::shared_ptr<WLabel>& telLabel() const { return m_telLabel; }
    const std::shared_ptr<WLabel>& addressLabel() const { return m_addressLabel; }

    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;

    void editAction() { handleAction(tableViewCellItem(), "edit"); }
    void deleteAction() { handleAction(tableViewCellItem(), "delete"); }
    void setDefaultAction() { handleAction(tableViewCellItem(), "setDefault"); }

private:
    std::shared_ptr<ui::Button> m_checkBtn;
    std::shared_ptr<ui::Button> m_editButton;
    std::shared_ptr<ui::Button> m_deleteButton;
    std::shared_ptr<ui::ImageView> m_line;
    std::shared_ptr<WLabel> m_defaultLabel;
    std::shared_ptr<WLabel> m_nameLabel;
    std::shared_ptr<WLabel> m_telLabel;
    std::shared_ptr<WLabel> m_addressLabel;
};

// The add-address row at the foot of the list; type 0 reads "新增地址", any other "添加新地址".
class LMAddressButtonCellItem : public WTableViewCellItem {
public:
    static std::shared_ptr<LMAddressButtonCellItem> itemWithType(uint64_t type);

    core::Observable<uint64_t> type{0};

    std::string cellClass() const override { return "LMAddressButtonCell"; }
    double heightForTableView(ui::TableView&) override { return 76; }
};

class LMAddressButtonCell : public WTableViewCell {
public:
    LMAddressButtonCell();

    const std::shared_ptr<ui::Button>& button() const { return m_button; }
    void setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item) override;
    void layoutSubviews() override;
    void setSelected(bool, bool) override {}
    void setHighlighted(bool, bool) override {}

    void gotoEdit() { handleAction(tableViewCellItem(), "gotoEdit"); }

private:
    std::shared_ptr<ui::Button> m_button;
};
