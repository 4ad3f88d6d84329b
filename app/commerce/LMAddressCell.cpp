/*
 * Builds the two rows of the address list: one delivery address, and the add-address button at the
 * foot. Each cell's buttons report a named action for the current item to the list screen through
 * handleAction. The address row also follows the item's default flag, so the check box and its
 * label update in place. Both rows lay out against their fixed item heights, 134 and 76.
 */
#include "app/commerce/LMAddressCell.h"

#include "app/kit/LMCellAction.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(WTableViewCell, LMAddressCell);
LM_REGISTER_CLASS(WTableViewCell, LMAddressButtonCell);

namespace {

// Under the address's last line, so a cut address does not touch the next row.
constexpr double kAddressBottomMargin = 8;

// Shared look of the row's four text labels: 14-point grey.
std::shared_ptr<WLabel> greyLabel()
{
    auto label = std::make_shared<WLabel>();
    label->setFont(WSystemFont(14));
    label->setTextColor(WColorWithGray(102));
    return label;
}

std::shared_ptr<ui::Button> textButton(const std::string& title)
{
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setTitle(title, ui::ControlState::Normal);
    button->setTitleColor(WColorWithHex(0x209C61), ui::ControlState::Normal);
    // Off while the row is being deleted.
    button->setTitleColor(WColorWithGray(187), ui::ControlState::Disabled);
    button->titleLabel()->setFont(WSystemFont(14));
    // Sized once to its title, so layout only needs to position it.
    button->sizeToFit();
    return button;
}

} // namespace

LMAddressCell::LMAddressCell()
{
    setCellBackgroundColor(ui::Color::white());
    contentView()->setBackgroundColor(ui::Color::white());
    m_checkBtn = ui::Button::make(ui::ButtonType::Custom);
    m_checkBtn->setImage(ui::Image::named("checkbox_outline"), ui::ControlState::Normal);
    m_checkBtn->setImage(ui::Image::named("checkbox"), ui::ControlState::Selected);
    m_checkBtn->addAction(ui::ControlEvent::TouchUpInside, LMCellAction::to<LMAddressCell>([](LMAddressCell& cell, ui::Control&) { cell.setDefaultAction(); }));
    m_editButton = textButton("编辑");
    m_editButton->addAction(ui::ControlEvent::TouchUpInside, LMCellAction::to<LMAddressCell>([](LMAddressCell& cell, ui::Control&) { cell.editAction(); }));
    m_deleteButton = textButton("删除");
    m_deleteButton->addAction(ui::ControlEvent::TouchUpInside, LMCellAction::to<LMAddressCell>([](LMAddressCell& cell, ui::Control&) { cell.deleteAction(); }));
    m_line = std::make_shared<ui::ImageView>(Stretch::imageWithColor(WColorWithGray(240)));
    m_defaultLabel = greyLabel();
    m_nameLabel = greyLabel();
    m_telLabel = greyLabel();
    m_telLabel->setTextAlignment(ui::TextAlignment::Right);
    m_addressLabel = greyLabel();
    m_addressLabel->setNumberOfLines(0);
    // Every control and label goes into contentView, which the cell lays out in layoutSubviews.
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             m_checkBtn, m_editButton, m_deleteButton, m_line, m_defaultLabel, m_nameLabel, m_telLabel, m_addressLabel})
        contentView()->addSubview(v);
}

void LMAddressCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto address = std::dynamic_pointer_cast<LMAddressCellItem>(item);
    // Another item type leaves the cell as it was.
    if (!address)
        return;
    m_nameLabel->setText(address->name);
    m_telLabel->setText(address->mobile);
    // The form writes the picker's city into area and its district into city.
    m_addressLabel->setText(address->province + " " + address->area + " " + address->city + " " + address->address);
    // Runs with the flag and again on each change. A new default elsewhere in the list thus
    // redraws this row without a reload.
    observeItem(address->isDefault, [this](bool on) {
        m_checkBtn->setSelected(on);
        m_defaultLabel->setText(on ? "默认地址" : "设为默认地址");
        setNeedsLayout();
    });
    setNeedsLayout();
}

void LMAddressCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    const double pixel = 1 / ui::Screen::main().scale();
    // The check box sits at 15 down with an 18-point side, so its centre is at 24. The default
    // label, edit and delete are centred on that line.
    m_checkBtn->setFrame({18, 15, 18, 18});
    Sizes::w_sizeToFit(*m_defaultLabel);
    Sizes::setLeft(*m_defaultLabel, Sizes::right(*m_checkBtn) + 8);
    Sizes::setCenterY(*m_defaultLabel, Sizes::centerY(*m_checkBtn));
    Sizes::setRight(*m_deleteButton, width - 18);
    Sizes::setCenterY(*m_deleteButton, Sizes::centerY(*m_checkBtn));
    // Edit sits 35 points left of delete, which is pinned 18 points from the right edge.
    Sizes::setRight(*m_editButton, Sizes::left(*m_deleteButton) - 35);
    Sizes::setCenterY(*m_editButton, Sizes::centerY(*m_checkBtn));
    // The hairline at 48 closes the top strip; the recipient starts 14 points below it.
    m_line->setFrame({0, 48, width, pixel});
    Sizes::w_sizeToFit(*m_nameLabel);
    Sizes::setLeft(*m_nameLabel, Sizes::left(*m_checkBtn));
    Sizes::setTop(*m_nameLabel, Sizes::bottom(*m_line) + 14);
    Sizes::w_sizeToFit(*m_telLabel);
    Sizes::setTop(*m_telLabel, Sizes::top(*m_nameLabel));
    Sizes::setRight(*m_telLabel, width - 18);
    // The recipient gives way to the number on a narrow row.
    Sizes::setWidth(*m_nameLabel, std::min(Sizes::width(*m_nameLabel), std::max(0.0, Sizes::left(*m_telLabel) - 8 - 18)));
    // The row's height is fixed: a long address ends with "…" on the last line that fits in it.
    const double top = Sizes::bottom(*m_nameLabel) + 14;
    // The address gets what is left of the fixed row under the name, less the bottom margin, and
    // never less than 1 point.
    const double room = std::max(1.0, contentView()->bounds().height() - top - kAddressBottomMargin);
    // The width leaves 18 points on each side.
    Sizes::sizeToFitSize(*m_addressLabel, {std::max(0.0, width - 36), room});
    Sizes::setLeft(*m_addressLabel, Sizes::left(*m_nameLabel));
    Sizes::setTop(*m_addressLabel, top);
}

std::shared_ptr<LMAddressButtonCellItem> LMAddressButtonCellItem::itemWithType(uint64_t type)
{
    auto item = std::make_shared<LMAddressButtonCellItem>();
    // The title follows this value through observeItem in the cell, so setting it later also
    // retitles the shown row.
    item->type.set(type);
    return item;
}

LMAddressButtonCell::LMAddressButtonCell()
{
    m_button = ui::Button::make(ui::ButtonType::Custom);
    m_button->setBackgroundColor(WColorWithHex(0x09BC64));
    m_button->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_button->titleLabel()->setFont(WSystemFont(15));
    m_button->layer().setCornerRadius(4);
    m_button->setClipsToBounds(true);
    m_button->addAction(ui::ControlEvent::TouchUpInside, LMCellAction::to<LMAddressButtonCell>([](LMAddressButtonCell& cell, ui::Control&) { cell.gotoEdit(); }));
    contentView()->addSubview(m_button);
}

void LMAddressButtonCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    if (auto row = std::dynamic_pointer_cast<LMAddressButtonCellItem>(item))
        observeItem(row->type, [this](uint64_t type) { m_button->setTitle(type == 0 ? "新增地址" : "添加新地址", ui::ControlState::Normal); });
}

void LMAddressButtonCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    // The button fills the bottom 38 points, inset 18 on each side. In the 76-point row that
    // leaves 38 points above it.
    m_button->setFrame({18, b.height() - 38, std::max(0.0, b.width() - 36), 38});
}
