#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/commerce/LMAddressCellItem.h"
#include "app/commerce/LMAreaPickerView.h"
#include "app/kit/WLabel.h"
#include "app/kit/WViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

// The address form at "lm://address_edit": recipient, mobile number, region (picked in a panel at
// the bottom) and detailed address, a default check box and a save button. With "addressItem" in
// the query it edits that address, else it adds one; the checks run in a fixed order, one hint at
// a time. After a save the screen calls "complete", shows its hint for a second and closes.
// The region label carries "province city district"; its second and third parts are sent as
// "area" and "city".
//   URLAction::openWithQuery("lm://address_edit", {{"addressItem", item}, {"complete", reload}}, true);
// Main thread only. The save button stays off while a save is under way.
class LMAddressEditViewController : public WViewController {
public:
    std::string title() const override { return "编辑收货地址"; }
    bool enableDragBack() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }

    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;
    void viewDidLoad() override;

private:
    // The picker panel, made on first use and kept.
    const std::shared_ptr<ui::View>& cityView();
    void showCityView();
    void hideCityView();
    void hideKeyBoard();
    bool validateSubmit();
    void submitAddress();

    // A white row with its title; row is the view to use, a plain one when null.
    std::shared_ptr<ui::View> makeRow(double top, double height, const std::string& title, bool titleCentred,
                                      std::shared_ptr<ui::View> row = nullptr);
    void setupNameView();
    void setupTelView();
    void setupLocationView();
    void setupAddressView();
    void saved(bool ok, bool transportError);

    std::shared_ptr<ui::TextField> m_nameTextField;
    std::shared_ptr<ui::TextField> m_telTextField;
    std::shared_ptr<WLabel> m_locationTextLabel;
    std::shared_ptr<ui::TextView> m_addressTextView;
    std::shared_ptr<ui::View> m_nameView;
    std::shared_ptr<ui::View> m_telView;
    std::shared_ptr<ui::View> m_locationView;
    std::shared_ptr<ui::View> m_addressView;
    std::shared_ptr<ui::Button> m_completeButton;
    std::shared_ptr<ui::Button> m_addAddressButton;
    std::shared_ptr<ui::Button> m_checkBtn;
    std::shared_ptr<WLabel> m_defaultLabel;
    std::function<void()> m_complete;
    std::shared_ptr<LMAddressCellItem> m_addressItem;
    std::shared_ptr<ui::View> m_cityView;
    std::shared_ptr<LMAreaPickerView> m_picker;
};
