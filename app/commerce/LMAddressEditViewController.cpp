/*
 * Runs the add or edit address form. Opened with an "addressItem" it edits that record; without
 * one it adds a new address. viewDidLoad stacks four white rows, each placed from the bottom of
 * the one before, then adds the default check box, the save button and a cancel item, and fills
 * the fields when editing. The region comes from a lazily built picker panel and is kept as
 * "province area city" text in the region label. Saving checks the fields, sends the address text
 * to the add or update path, and saved reports the outcome, calling "complete" and closing only on
 * success.
 */
#include "app/commerce/LMAddressEditViewController.h"

#include "app/Classes/Session/LMCellphone.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(ui::ViewController, LMAddressEditViewController);

namespace {

const ui::Color kGreen = WColorWithHex(0x09BC64);

// The region label's three parts; missing parts read as empty.
std::vector<std::string> regionParts(const std::string& text)
{
    // Splits on every single space, so empty text gives one empty part. "广东 深圳" gives two parts,
    // padded to three with an empty third.
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t space = text.find(' ', start);
        parts.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos)
            break;
        start = space + 1;
    }
    // Only pads; text with more than three parts keeps them all, and callers read the first three.
    parts.resize(std::max<size_t>(parts.size(), 3));
    return parts;
}

std::string region(const std::string& province, const std::string& area, const std::string& city)
{
    // Joined with single spaces, the same layout regionParts splits.
    return province + " " + area + " " + city;
}

} // namespace

void LMAddressEditViewController::initWithNavigatorURL(const std::string&, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    // Both come from the navigator's query. A missing addressItem leaves m_addressItem null, which
    // marks the add mode for the rest of the screen.
    m_complete = core::at(query, "complete").callback<void()>();
    m_addressItem = core::at(query, "addressItem").object<LMAddressCellItem>();
}

std::shared_ptr<ui::View> LMAddressEditViewController::makeRow(double top, double height, const std::string& title, bool titleCentred,
                                                               std::shared_ptr<ui::View> row)
{
    // A given row, such as the region button, is reused so it takes the same frame, colour and
    // title label.
    if (!row)
        row = std::make_shared<ui::View>();
    row->setFrame({0, top, view()->bounds().width(), height});
    row->setBackgroundColor(ui::Color::white());
    auto label = std::make_shared<WLabel>();
    label->setFont(WSystemFont(14));
    label->setTextColor(WColorWithGray(187));
    label->setText(title);
    Sizes::w_sizeToFit(*label);
    Sizes::setLeft(*label, 18);
    // One-line rows centre their title; the taller address row puts it 17 points from the top,
    // level with its text view.
    if (titleCentred)
        Sizes::setCenterY(*label, height / 2);
    else
        Sizes::setTop(*label, 17);
    row->addSubview(label);
    view()->addSubview(row);
    return row;
}

namespace {

std::shared_ptr<ui::TextField> valueField(const ui::View& row)
{
    const double width = Sizes::width(row);
    // Starts at 90, right after the titles, and ends 18 points from the right edge (width less
    // 108).
    auto field = std::make_shared<ui::TextField>(ui::Rect{90, 0, std::max(0.0, width - 108), 30});
    field->setFont(WSystemFont(14));
    field->setTextColor(WColorWithGray(102));
    field->setTextAlignment(ui::TextAlignment::Right);
    Sizes::setCenterY(*field, Sizes::height(row) / 2);
    return field;
}

} // namespace

void LMAddressEditViewController::setupNameView()
{
    m_nameView = makeRow(0, 48, "收货人", true);
    m_nameTextField = valueField(*m_nameView);
    m_nameView->addSubview(m_nameTextField);
}

void LMAddressEditViewController::setupTelView()
{
    const double pixel = 1 / ui::Screen::main().scale();
    // The one-pixel gap shows the grey background between rows as a separator.
    m_telView = makeRow(Sizes::bottom(*m_nameView) + pixel, 48, "手机", true);
    m_telTextField = valueField(*m_telView);
    // Only digits are offered; validateSubmit still checks the number.
    m_telTextField->setKeyboardType(ui::KeyboardType::NumberPad);
    m_telView->addSubview(m_telTextField);
}

void LMAddressEditViewController::setupLocationView()
{
    const double pixel = 1 / ui::Screen::main().scale();
    // The row is a button: a control keeps the tap from the screen's own recogniser.
    auto button = ui::Button::make(ui::ButtonType::Custom);
    auto weak = weakSelf<LMAddressEditViewController>();
    button->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { showCityView(); }));
    m_locationView = makeRow(Sizes::bottom(*m_telView) + pixel, 48, "所在地区", true, button);
    m_locationTextLabel = std::make_shared<WLabel>();
    m_locationTextLabel->setFont(WSystemFont(14));
    m_locationTextLabel->setTextColor(WColorWithGray(102));
    m_locationTextLabel->setTextAlignment(ui::TextAlignment::Right);
    m_locationTextLabel->setFrame({90, 0, std::max(0.0, Sizes::width(*m_locationView) - 108), 20});
    // Centred in the 48-point row.
    Sizes::setCenterY(*m_locationTextLabel, 24);
    m_locationView->addSubview(m_locationTextLabel);
}

void LMAddressEditViewController::setupAddressView()
{
    const double pixel = 1 / ui::Screen::main().scale();
    m_addressView = makeRow(Sizes::bottom(*m_locationView) + pixel, 85, "详细地址", false);
    // 17 from the top, level with the title, and 8 points short of the row's bottom: 85 − 17 − 8 =
    // 60 points tall.
    m_addressTextView = std::make_shared<ui::TextView>(ui::Rect{90, 17, std::max(0.0, Sizes::width(*m_addressView) - 108), 85 - 17 - 8});
    m_addressTextView->setFont(WSystemFont(14));
    m_addressTextView->setTextColor(WColorWithGray(102));
    m_addressTextView->setTextAlignment(ui::TextAlignment::Right);
    m_addressView->addSubview(m_addressTextView);
}

void LMAddressEditViewController::viewDidLoad()
{
    WViewController::viewDidLoad();
    view()->setBackgroundColor(WColorWithGray(240));
    // Order matters: each row takes its top from the previous row's bottom.
    setupNameView();
    setupTelView();
    setupLocationView();
    setupAddressView();

    auto weak = weakSelf<LMAddressEditViewController>();
    const double width = view()->bounds().width();
    m_checkBtn = ui::Button::make(ui::ButtonType::Custom);
    m_checkBtn->setImage(ui::Image::named("checkbox_outline"), ui::ControlState::Normal);
    m_checkBtn->setImage(ui::Image::named("checkbox"), ui::ControlState::Selected);
    m_checkBtn->setFrame({18, Sizes::bottom(*m_addressView) + 14, 18, 18});
    m_checkBtn->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) {
        // Only toggles the form's state; the choice is sent on save.
        m_checkBtn->setSelected(!m_checkBtn->isSelected());
    }));
    view()->addSubview(m_checkBtn);

    m_defaultLabel = std::make_shared<WLabel>();
    m_defaultLabel->setFont(WSystemFont(14));
    m_defaultLabel->setTextColor(WColorWithGray(187));
    m_defaultLabel->setText("设为默认地址");
    Sizes::w_sizeToFit(*m_defaultLabel);
    m_defaultLabel->setFrame({Sizes::right(*m_checkBtn) + 8, Sizes::top(*m_checkBtn), Sizes::width(*m_defaultLabel), 18});
    view()->addSubview(m_defaultLabel);

    m_addAddressButton = ui::Button::make(ui::ButtonType::Custom);
    m_addAddressButton->setTitle("保存", ui::ControlState::Normal);
    m_addAddressButton->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_addAddressButton->titleLabel()->setFont(WSystemFont(15));
    m_addAddressButton->setBackgroundImage(Stretch::stretchableImageByCenter(*Stretch::imageWithColor(kGreen)), ui::ControlState::Normal);
    // The grey background shows while the button is disabled during a save.
    m_addAddressButton->setBackgroundImage(Stretch::stretchableImageByCenter(*Stretch::imageWithColor(WColorWithHex(0xBBBBBB))),
                                           ui::ControlState::Disabled);
    m_addAddressButton->layer().setCornerRadius(4);
    m_addAddressButton->setClipsToBounds(true);
    m_addAddressButton->setFrame({18, Sizes::bottom(*m_defaultLabel) + 38, std::max(0.0, width - 36), 38});
    m_addAddressButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { submitAddress(); }));
    view()->addSubview(m_addAddressButton);

    m_completeButton = ui::Button::make(ui::ButtonType::Custom);
    m_completeButton->setTitle("取消", ui::ControlState::Normal);
    m_completeButton->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_completeButton->titleLabel()->setFont(WSystemFont(15));
    m_completeButton->sizeToFit();
    m_completeButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { dismiss(); }));
    navigationItem()->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(m_completeButton));

    auto tap = std::make_shared<ui::TapGestureRecognizer>(core::guarded(weak, [this](ui::GestureRecognizer&) { hideKeyBoard(); }));
    // Taps still reach the fields and buttons while the recogniser closes the keyboard and the
    // picker.
    tap->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(tap);

    // Editing fills the form from the record, region included, so the picker opens on it.
    if (m_addressItem) {
        m_nameTextField->setText(m_addressItem->name);
        m_telTextField->setText(m_addressItem->mobile);
        m_locationTextLabel->setText(region(m_addressItem->province, m_addressItem->area, m_addressItem->city));
        m_addressTextView->setText(m_addressItem->address);
        m_checkBtn->setSelected(m_addressItem->isDefault.get());
    }
}

const std::shared_ptr<ui::View>& LMAddressEditViewController::cityView()
{
    LM_ASSERT_MAIN();
    // Built once; later calls return the same panel and picker.
    if (m_cityView)
        return m_cityView;
    const ui::Rect bounds = view()->bounds();
    // A 210-point panel at the bottom of the view: 30 points for "完成" above the 180-point picker.
    m_cityView = std::make_shared<ui::View>(ui::Rect{0, bounds.height() - 210, bounds.width(), 210});
    m_cityView->setBackgroundColor(ui::Color::white());
    auto weak = weakSelf<LMAddressEditViewController>();
    auto done = ui::Button::make(ui::ButtonType::Custom);
    done->setTitle("完成", ui::ControlState::Normal);
    done->setTitleColor(kGreen, ui::ControlState::Normal);
    done->setFrame({bounds.width() - 60, 10, 40, 30});
    done->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) {
        // The wheels report only when turned: a region shown but never turned to is the choice too.
        if (m_locationTextLabel->text().empty()) {
            const auto names = m_picker->shownNames();
            // Uses the picker's first three shown names as province, area and city.
            m_locationTextLabel->setText(region(names[0], names[1], names[2]));
        }
        hideCityView();
    }));
    std::weak_ptr<WLabel> label = m_locationTextLabel;
    // The label is held weakly, so the picker's callback never keeps it alive on its own.
    m_picker = LMAreaPickerView::create({0, 30, bounds.width(), 180}, [label](const std::string& province, const std::string& city,
                                                                            const std::string& district) {
        if (auto l = label.lock())
            l->setText(region(province, city, district));
    });
    m_picker->setRowHeight(30);
    m_picker->setTextAttributes(ui::Color::black(), WBoldSystemFont(14));
    m_cityView->addSubview(m_picker);
    // Over the picker, whose wheels fill the panel from 30 down.
    m_cityView->addSubview(done);
    return m_cityView;
}

void LMAddressEditViewController::showCityView()
{
    LM_ASSERT_MAIN();
    // Closes the keyboard first so it does not cover the panel.
    view()->endEditing(true);
    // Adding it again brings the panel to the front if it is already shown.
    view()->addSubview(cityView());
    // The wheels open on the region already chosen, so what they show is what "完成" keeps.
    const std::string chosen = m_locationTextLabel->text();
    if (!chosen.empty()) {
        const auto parts = regionParts(chosen);
        // Empty parts are passed as they are when the text has fewer than three.
        m_picker->showRegion({parts[0], parts[1], parts[2]});
    }
}

void LMAddressEditViewController::hideCityView()
{
    LM_ASSERT_MAIN();
    if (m_cityView)
        m_cityView->removeFromSuperview();
}

void LMAddressEditViewController::hideKeyBoard()
{
    LM_ASSERT_MAIN();
    // A tap anywhere on the screen closes both the picker and the keyboard.
    hideCityView();
    view()->endEditing(true);
}

bool LMAddressEditViewController::validateSubmit()
{
    LM_ASSERT_MAIN();
    const char* problem = nullptr;
    // Checks run in form order and only the first problem is shown.
    if (m_nameTextField->text().empty())
        problem = "请输入正确的名字";
    else if (!LMCellphone::isMobileNumber(m_telTextField->text()))
        problem = "请输入正确的手机号码";
    else if (m_locationTextLabel->text().empty())
        problem = "请输入正确的所在地区";
    else if (m_addressTextView->text().empty())
        problem = "请输入正确详细地址";
    if (problem)
        showHint(problem, 1);
    return !problem;
}

void LMAddressEditViewController::submitAddress()
{
    LM_ASSERT_MAIN();
    if (!validateSubmit())
        return;
    // Splits the label text back into province, area and city, as the picker wrote them.
    const auto parts = regionParts(m_locationTextLabel->text());
    const bool editing = m_addressItem != nullptr;
    const bool isDefault = m_checkBtn->isSelected();
    core::Json parameters;
    std::string path;
    if (editing) {
        // An update carries the record's id and no "default" member; the flag is sent only when
        // checked, as "setDefault".
        parameters["addressInfo"] = LMAddressCellItem::addressInfo({{"address", m_addressTextView->text()},
                                                                    {"area", parts[1]},
                                                                    {"city", parts[2]},
                                                                    {"id", m_addressItem->addressId},
                                                                    {"mobile", m_telTextField->text()},
                                                                    {"name", m_nameTextField->text()},
                                                                    {"province", parts[0]}});
        if (isDefault)
            parameters["setDefault"] = "true";
        path = "user/address/updateUserAddress.json";
    } else {
        // A new address carries its flag inside the address text as "true" or "false".
        parameters["addressInfo"] = LMAddressCellItem::addressInfo({{"address", m_addressTextView->text()},
                                                                    {"area", parts[1]},
                                                                    {"city", parts[2]},
                                                                    {"default", isDefault ? "true" : "false"},
                                                                    {"mobile", m_telTextField->text()},
                                                                    {"name", m_nameTextField->text()},
                                                                    {"province", parts[0]}});
        path = "user/address/addUserAddress.json";
    }
    // One save at a time: a second tap while the first is under way would add the address twice.
    m_addAddressButton->setEnabled(false);
    // The reply keeps the screen until it has run, so "complete" and the closing still happen.
    auto self = selfAs<LMAddressEditViewController>();
    LMHTTPManager::baseManager()->GET(path, parameters, [self](auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
        // Succeeds only with no error, a reply, and a non-zero "success". A transport error is
        // reported apart from a refusal.
        self->saved(!error && reply && core::asInt(core::at(*reply, "success")) != 0, error.has_value());
    });
}

void LMAddressEditViewController::saved(bool ok, bool transportError)
{
    const bool editing = m_addressItem != nullptr;
    // Any failure enables the save button again so the learner can retry. The hint tells a network
    // failure apart from a refusal, and add from edit.
    if (transportError || !ok) {
        m_addAddressButton->setEnabled(true);
        showHint(transportError ? "网络不给力" : (editing ? "保存失败" : "添加失败"), 1);
        return;
    }
    showHint(editing ? "保存成功" : "添加成功", 0.8);
    // "complete" runs before the closing, and only if the opener passed it.
    if (m_complete)
        m_complete();
    closeAfterSuccess(1);
}
