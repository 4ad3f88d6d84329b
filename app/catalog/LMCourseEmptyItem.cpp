/*
 * Builds and lays out the cell behind LMCourseEmptyItem: one grey message, sized once when the
 * cell is made, then set 210 points below the content view's top and centred across its width on
 * each layout pass.
 */
#include "app/catalog/LMCourseEmptyItem.h"

#include "app/kit/UILabel+Helper.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"

LM_REGISTER_CLASS(WTableViewCell, LMCourseEmptyCell);

LMCourseEmptyCell::LMCourseEmptyCell()
{
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    m_titleLabel = LabelHelper::labelWithFont<WLabel>(WSystemFont(14), WColorWithGray(102));
    m_titleLabel->setText("您还未购买任何课程");
    Sizes::w_sizeToFit(*m_titleLabel);
    contentView()->addSubview(m_titleLabel);
}

void LMCourseEmptyCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    Sizes::setTop(*m_titleLabel, 210);
    Sizes::setCenterX(*m_titleLabel, contentView()->bounds().width() / 2);
}
