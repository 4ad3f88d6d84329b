/*
 * Supplies the height of the recharge explanation row and builds its cell. The item measures its
 * attributed text, and the cell shows that same text in a multi-line label laid out inside the
 * height the item asked for.
 */
#include "app/commerce/LMAccountTipCellItem.h"

#include "platform/core/ClassRegistry.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(WTableViewCell, LMAccountTipCell);

double LMAccountTipCellItem::heightForTableView(ui::TableView& tableView)
{
    // The text is measured at the label's width, table width less 16 on each side, and 50 is added
    // for margins. For example, on a 375-point table the text is measured at 343 points, and text
    // 40 points tall gives a 90-point row.
    return WLabelHeightOfAttributedString(tip, tableView.bounds().width() - 32) + 50;
}

LMAccountTipCell::LMAccountTipCell()
{
    setCellBackgroundColor(ui::Color::white());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    m_tipLabel = std::make_shared<WLabel>();
    m_tipLabel->setNumberOfLines(0);
    contentView()->addSubview(m_tipLabel);
}

void LMAccountTipCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMAccountTipCellItem>(item);
    // An item of another type leaves the label empty rather than keeping the previous row's text.
    m_tipLabel->setAttributedText(row ? row->tip : ui::AttributedString());
    setNeedsLayout();
}

void LMAccountTipCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect content = contentView()->bounds();
    // The label starts 16 points in and takes the rest of the height, clamped at zero so a row
    // shorter than 16 gives no negative frame.
    m_tipLabel->setFrame({16, 16, content.width() - 32, std::max(0.0, content.height() - 16)});
}
