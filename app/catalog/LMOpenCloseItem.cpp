/*
 * Renders an expand/collapse row. The cell reads isOpen from its item on each assignment, and
 * layoutSubviews sizes one gray label to its text and centres it in the content.
 */
#include "app/catalog/LMOpenCloseItem.h"

#include "app/kit/UILabel+Helper.h"
#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"

LM_REGISTER_CLASS(WTableViewCell, LMOpenCloseCell);

LMOpenCloseCell::LMOpenCloseCell()
{
    Background::setBackgroundViewsWithColor(*this, ui::Color::white());
    m_label = LabelHelper::labelWithFont<WLabel>(WSystemFont(14), WColorWithGray(102));
    contentView()->addSubview(m_label);
}

void LMOpenCloseCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMOpenCloseItem>(item);
    // An item that is missing or of another type shows "收起", like a closed row.
    m_label->setText(row && row->isOpen ? "展开" : "收起");
    setNeedsLayout();
}

void LMOpenCloseCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    Sizes::w_sizeToFit(*m_label);
    const ui::Rect b = contentView()->bounds();
    Sizes::setCenterX(*m_label, b.width() / 2);
    Sizes::setCenterY(*m_label, b.height() / 2);
}
