/*
 * Builds the delivery-address row of the sign-up form, a cell that follows the address manager's
 * default address item. setTableViewCellItem subscribes through observeItem, and each address it
 * receives goes to showAddress. showAddress switches between the name, phone and street labels and
 * the empty prompt, then requests layout. layoutSubviews places everything at fixed offsets below
 * a 38-point title strip, between one-pixel hairlines sized from the screen scale.
 */
#include "app/commerce/LMCourseAddressCellItem.h"

#include "app/commerce/LMAddressManager.h"
#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Screen.h"

// Registered under the same name that LMCourseAddressCellItem::cellClass returns.
LM_REGISTER_CLASS(WTableViewCell, LMCourseAddressCell);

namespace {

// One style for the name, phone, street and empty labels; only the alignment differs.
std::shared_ptr<WLabel> greyLabel(ui::TextAlignment alignment)
{
    auto label = std::make_shared<WLabel>();
    label->setFont(WSystemFont(14));
    label->setTextColor(WColorWithGray(189));
    label->setTextAlignment(alignment);
    return label;
}

// Only the colour is set here; each hairline gets its one-pixel height in layoutSubviews.
std::shared_ptr<ui::View> hairline()
{
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(WColorWithHex(0xF0F0F0));
    return line;
}

} // namespace

LMCourseAddressCell::LMCourseAddressCell()
{
    Background::setBackgroundViewsWithColor(*this, ui::Color::white());
    m_topLine = hairline();
    m_line = hairline();
    m_titleLabel = std::make_shared<WLabel>();
    m_titleLabel->setFont(WSystemFont(14));
    m_titleLabel->setTextColor(WColorWithHex(0x209C61));
    m_titleLabel->setTextAlignment(ui::TextAlignment::Left);
    m_titleLabel->setText("资料寄送地址");
    m_nameLabel = greyLabel(ui::TextAlignment::Left);
    m_telLabel = greyLabel(ui::TextAlignment::Right);
    m_addressLabel = greyLabel(ui::TextAlignment::Left);
    // Zero lines lets the street wrap over as many lines as its frame height allows.
    m_addressLabel->setNumberOfLines(0);
    m_emptyLabel = greyLabel(ui::TextAlignment::Center);
    m_emptyLabel->setText("请先设置地址！");
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             m_topLine, m_titleLabel, m_line, m_nameLabel, m_telLabel, m_addressLabel, m_emptyLabel})
        contentView()->addSubview(v);
}

std::string LMCourseAddressCell::addressText(const LMAddressCellItem& address)
{
    // Fields are joined with single spaces, with area before city. For example, province "P", area
    // "A", city "C" and street "1 Road" give "P A C 1 Road". An empty field still keeps its
    // separating spaces.
    return address.province + " " + address.area + " " + address.city + " " + address.address;
}

void LMCourseAddressCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    // Each address the default-address item delivers is shown; a null one brings up the empty
    // prompt.
    observeItem(LMAddressManager::sharedInstance()->defaultAddressItem,
                [this](const std::shared_ptr<LMAddressCellItem>& address) { showAddress(address); });
}

void LMCourseAddressCell::showAddress(const std::shared_ptr<LMAddressCellItem>& address)
{
    // The three detail labels and the empty prompt are set opposite ways, so only one of the two
    // groups is visible.
    for (auto* label : {&m_nameLabel, &m_telLabel, &m_addressLabel})
        (*label)->setHidden(!address);
    m_emptyLabel->setHidden(bool(address));
    // On a null address the texts are cleared, so an earlier address does not linger in the hidden
    // labels.
    m_nameLabel->setText(address ? address->name : std::string());
    m_telLabel->setText(address ? address->mobile : std::string());
    m_addressLabel->setText(address ? addressText(*address) : std::string());
    setNeedsLayout();
}

void LMCourseAddressCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    Background::layoutBackgroundViews(*this);
    const ui::Rect b = contentView()->bounds();
    // One physical pixel in points, for example 0.5 on a scale-2 screen.
    const double pixel = 1 / ui::Screen::main().scale();
    m_topLine->setFrame({0, 0, b.width(), pixel});
    Sizes::w_sizeToFit(*m_titleLabel);
    Sizes::setLeft(*m_titleLabel, 15);
    Sizes::setTop(*m_titleLabel, 14);
    // The second hairline marks the foot of the title strip at 38 points. The name row starts 14
    // below it, at 52.
    m_line->setFrame({0, 38, b.width(), pixel});

    Sizes::w_sizeToFit(*m_nameLabel);
    Sizes::setLeft(*m_nameLabel, 15);
    Sizes::setTop(*m_nameLabel, 38 + 14);
    Sizes::w_sizeToFit(*m_telLabel);
    // The phone's right edge sits 15 points from the right, level with the name's top.
    Sizes::setRight(*m_telLabel, b.width() - 15);
    Sizes::setTop(*m_telLabel, Sizes::top(*m_nameLabel));
    // The street runs to the row's foot, wrapping as it must.
    const double top = Sizes::bottom(*m_nameLabel) + 4;
    // Worked example: the row is 123 high and the name's top is 52. With a 17-point name, the
    // street starts at 73 and is 123 − 14 − 73 = 36 high. std::max keeps the height from going
    // negative in a shorter row.
    m_addressLabel->setFrame({15, top, b.width() - 30, std::max(0.0, b.height() - 14 - top)});

    Sizes::w_sizeToFit(*m_emptyLabel);
    // Centred in the whole content view, ignoring the other labels, which are hidden whenever it
    // shows.
    m_emptyLabel->setCenter({b.width() / 2, b.height() / 2});
}
