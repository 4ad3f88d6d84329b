/*
 * Runs the address list screen. Each load through the shared address manager shows a section of
 * address rows and then a section holding the add row; when the list is empty or missing, only the
 * add row is shown. Taps and cell actions lead to the form, to set-default or to delete. A delete
 * holds m_deleting from its start until the next load reply ends it. After a successful delete the
 * list reloads once the hint delay has passed. Replies reach the screen through weak references,
 * except the set-default reply, which holds the screen.
 */
#include "app/commerce/LMAddressViewController.h"

#include "app/commerce/LMAddressCell.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMAddressViewController);

namespace {

// Used both for how long the delete success hint shows and for the delay before the list reloads,
// so the reload starts as the hint goes.
constexpr double kAddressDeletedHintSeconds = 0.8;

// The row's delete button when the cell is an LMAddressCell, else null.
std::shared_ptr<ui::Control> addressDeleteButton(WTableViewCell& cell)
{
    auto* row = dynamic_cast<LMAddressCell*>(&cell);
    return row ? row->deleteButton() : nullptr;
}

} // namespace

void LMAddressViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    tableView()->setBackgroundColor(WColorWithGray(240));
    tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    loadAddressItems();
}

void LMAddressViewController::loadAddressItems()
{
    LM_ASSERT_MAIN();
    showLoading(std::nullopt, true);
    auto weak = weakSelf<LMAddressViewController>();
    LMAddressManager::sharedInstance()->getAllAddressWithBlock(core::guarded(weak, [this](const LMAddressManager::AddressItems& list) {
        // Every load reply ends the delete gate, whether it succeeded or not, just before the rows
        // are shown again.
        m_deleting.end();
        showAddressItems(list);
        hideLoading(true);
    }));
}

void LMAddressViewController::showAddressItems(const LMAddressManager::AddressItems& list)
{
    // The add row always forms the last section.
    auto add = WTableSection::make({LMAddressButtonCellItem::itemWithType(0)});
    // A failed or signed-out load (nullopt) and an empty list both leave only the add row.
    if (!list || list->empty()) {
        setItems({add});
        return;
    }
    setItems({WTableSection::make(Items(list->begin(), list->end())), add});
}

void LMAddressViewController::didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                                              const std::optional<ui::IndexPath>& indexPath)
{
    LM_ASSERT_MAIN();
    WListTableViewController::didSelectObject(object, tableView, indexPath);
    // Rows whose item is not an LMAddressCellItem get only the base handling.
    if (auto address = std::dynamic_pointer_cast<LMAddressCellItem>(object))
        setDefaultAddress(address);
}

void LMAddressViewController::handleActionForCell(WTableViewCell& cell, const core::Value& object, const std::string& info)
{
    LM_ASSERT_MAIN();
    // Null when the object holds no address item; only "gotoEdit" goes ahead without one.
    auto address = object.object<LMAddressCellItem>();
    if (info == "gotoEdit")
        openForm(nullptr);
    else if (info == "edit" && address)
        openForm(address);
    else if (info == "delete" && address)
        deleteAddress(address->addressId, addressDeleteButton(cell));
    else if (info == "setDefault" && address)
        setDefaultAddress(address);
}

void LMAddressViewController::openForm(const std::shared_ptr<LMAddressCellItem>& item)
{
    auto weak = weakSelf<LMAddressViewController>();
    // The form calls complete after a save; the guard drops the reload when this screen is already
    // gone.
    core::ValueMap query{{"complete", std::function<void()>(core::guarded(weak, [this] { loadAddressItems(); }))}};
    // With no item the form adds a new address instead of editing one.
    if (item)
        query.emplace("addressItem", item);
    URLAction::openWithQuery("lm://address_edit", query, true);
}

void LMAddressViewController::setDefaultAddress(const std::shared_ptr<LMAddressCellItem>& item)
{
    LM_ASSERT_MAIN();
    // A tap on a row going away (its "删除" off) lands on the row: it makes nothing the default.
    if (m_deleting.isSending() && item->addressId == m_deletingId)
        return;
    // The reply keeps the screen until it has run.
    auto self = selfAs<LMAddressViewController>();
    LMAddressManager::sharedInstance()->setDefaultAddress(item, [self](bool ok, const LMAddressManager::AddressItems& list) {
        if (!ok) {
            // A failed change leaves the shown list as it was.
            self->showHint("修改失败", 1);
            return;
        }
        self->showHint("修改成功", 0.8);
        // The manager hands back its own list with the default flags already switched, so no
        // reload is needed.
        self->showAddressItems(list);
    });
}

void LMAddressViewController::deleteAddress(const std::string& addressId, const std::shared_ptr<ui::Control>& button)
{
    LM_ASSERT_MAIN();
    // begin fails while a delete is still out, so a second tap does nothing.
    if (!m_deleting.begin(button))
        return;
    // Kept so setDefaultAddress can ignore taps on this row until the reload.
    m_deletingId = addressId;
    auto weak = weakSelf<LMAddressViewController>();
    // The reply holds the screen only weakly. If the screen has closed, a successful delete still
    // refreshes the manager's list and default.
    LMAddressManager::sharedInstance()->deleteAddress(addressId, [weak](bool ok) {
        if (auto screen = weak.lock())
            screen->deleted(ok);
        else if (ok)
            LMAddressManager::sharedInstance()->updateAddressItem(); // the default may be the one deleted
    });
}

void LMAddressViewController::deleted(bool ok)
{
    // A failure frees the gate at once so the learner can try again.
    if (!ok) {
        m_deleting.end();
        showHint("删除失败,请稍后再试", 1);
        return;
    }
    showHint("删除成功", kAddressDeletedHintSeconds);
    // The list reloads once the hint has been seen: the reload's loading wheel would take its
    // place at once, and the rows would move up under a second tap.
    auto weak = weakSelf<LMAddressViewController>();
    // If the screen closes during the delay, the manager still reloads so its default stays
    // current.
    core::DispatchQueue::mainQueue().after(kAddressDeletedHintSeconds, [weak] {
        if (auto screen = weak.lock())
            screen->loadAddressItems();
        else
            LMAddressManager::sharedInstance()->updateAddressItem();
    });
}
