#pragma once

#include <memory>
#include <string>

#include "app/commerce/LMAddressCellItem.h"
#include "app/commerce/LMAddressManager.h"
#include "app/kit/LMRequestGate.h"
#include "app/kit/WListTableViewController.h"

// Address management at "lm://address": the learner's addresses, then a row to add one. A tap on
// an address row or its check box makes it the default; its buttons edit it in the form or delete
// it at once. The list reloads when shown and after every add, edit and delete.
//   URLAction::open("lm://address");
// Main thread only.
class LMAddressViewController : public WListTableViewController {
public:
    std::string title() const override { return "管理收货地址"; }
    bool enableDragBack() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }

    void viewDidLoad() override;
    void didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                         const std::optional<ui::IndexPath>& indexPath) override;
    void handleActionForCell(WTableViewCell& cell, const core::Value& object, const std::string& info) override;
    // One delete at a time: button (the row's "删除", if given) takes no tap from the first until
    // the list has been shown again, so a fast second tap lands on nothing, not on the row that
    // moves up under it.
    void deleteAddress(const std::string& addressId, const std::shared_ptr<ui::Control>& button = nullptr);

protected:
    // An empty list shows no placeholder.
    std::shared_ptr<ui::View> emptyView() override { return nullptr; }

private:
    void loadAddressItems();
    void setDefaultAddress(const std::shared_ptr<LMAddressCellItem>& item);
    void showAddressItems(const LMAddressManager::AddressItems& list);
    void openForm(const std::shared_ptr<LMAddressCellItem>& item);
    void deleted(bool ok);

    LMRequestGate m_deleting;
    // The address m_deleting is out for: its row takes no tap meanwhile.
    std::string m_deletingId;
};
