/*
 * Draws contact rows. The item holds an icon name and an attributed text. The registered cell
 * reads both whenever an item is assigned to it. The item's setters push changes back by assigning
 * the same item to the cell that is currently showing it. That reruns the cell's
 * setTableViewCellItem, which marks the cell for a new layout.
 */
#include "app/account/LMCourseDetailContactItem.h"

#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

// The name registered here is the string that LMCourseDetailContactItem::cellClass returns, so a
// table can make this cell from the item.
LM_REGISTER_CLASS(WTableViewCell, LMCourseDetailContactCell);

LMCourseDetailContactItem::LMCourseDetailContactItem(std::string iconImageName, ui::AttributedString attributedContent)
    : m_iconImageName(std::move(iconImageName))
    , m_attributedContent(std::move(attributedContent))
{
}

void LMCourseDetailContactItem::setIconImageName(std::string name)
{
    m_iconImageName = std::move(name);
    refreshCell();
}

void LMCourseDetailContactItem::setAttributedContent(ui::AttributedString content)
{
    m_attributedContent = std::move(content);
    refreshCell();
}

void LMCourseDetailContactItem::refreshCell()
{
    // The cell is refreshed only while it still shows this item. A reused cell that now shows
    // another row is left alone. Assigning the same item again rereads the icon and the text.
    if (auto cell = tableViewCell(); cell && cell->tableViewCellItem().get() == this)
        cell->setTableViewCellItem(cell->tableViewCellItem());
}

LMCourseDetailContactCell::LMCourseDetailContactCell()
{
    // On narrow screens, up to 330 points wide, the 52-point icon sits 44 points in; on wider ones
    // it sits 52 points in.
    const double x = ui::Screen::main().bounds().width() <= 330 ? 44 : 52;
    m_iconView = std::make_shared<ui::ImageView>(ui::Rect{x, 0, 52, 52});
    m_iconView->setContentMode(ui::ContentMode::Center);
    contentView()->addSubview(m_iconView);
    m_contentLabel = std::make_shared<WLabel>();
    m_contentLabel->setNumberOfLines(0);
    m_contentLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);
    contentView()->addSubview(m_contentLabel);
    m_line = std::make_shared<ui::View>();
    m_line->setBackgroundColor(WColorWithGray(230));
    contentView()->addSubview(m_line);
    Background::setBackgroundViewsWithColor(*this, ui::Color::white());
}

void LMCourseDetailContactCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    // Any other kind of item, or null, clears the icon and the text instead of keeping the
    // previous row's.
    auto row = std::dynamic_pointer_cast<LMCourseDetailContactItem>(item);
    m_iconView->setImage(row ? ui::Image::named(row->iconImageName()) : nullptr);
    m_contentLabel->setAttributedText(row ? row->attributedContent() : ui::AttributedString());
    setNeedsLayout();
}

void LMCourseDetailContactCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    Background::layoutBackgroundViews(*this);
    const ui::Rect content = contentView()->bounds();
    Sizes::setCenterY(*m_iconView, content.height() / 2);
    // The label may use the width right of the icon minus 40 points (a 20-point gap plus a
    // 20-point margin), at any height. For example, in a 375-point row with the icon spanning 52
    // to 104, the label gets 231 points.
    Sizes::setSize(*m_contentLabel, m_contentLabel->sizeThatFits({content.width() - Sizes::right(*m_iconView) - 40, 1e6}));
    Sizes::setCenterY(*m_contentLabel, content.height() / 2);
    Sizes::setLeft(*m_contentLabel, Sizes::right(*m_iconView) + 20);
    // The rule is one device pixel thick (0.5 points at scale 2), inset 25 points on each side and
    // laid along the bottom of the content.
    const double pixel = 1 / ui::Screen::main().scale();
    m_line->setFrame({25, content.height() - pixel, content.width() - 50, pixel});
}
