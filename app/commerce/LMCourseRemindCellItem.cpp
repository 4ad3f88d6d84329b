/*
 * Builds the class-reminder row. Its item always opens the phone-binding URL. Its cell follows the
 * user's bound phone and shows it in a right-aligned label, either masked or as fixed not-bound
 * text.
 */
#include "app/commerce/LMCourseRemindCellItem.h"

#include "app/Classes/Session/LMCellphone.h"
#include "app/Classes/Session/WUser.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"

LM_REGISTER_CLASS(WTableViewCell, LMCourseRemindCell);

// Each item gets the binding action when it is constructed, so selecting any such row opens it.
LMCourseRemindCellItem::LMCourseRemindCellItem() { setAction(WURLAction{"lm://bindcellphone", {}, true}); }

LMCourseRemindCell::LMCourseRemindCell()
{
    titleLabel()->setTextColor(WColorWithHex(0x209C61));
    titleLabel()->setFont(WSystemFont(14));
    m_bindLabel = std::make_shared<WLabel>();
    m_bindLabel->setFont(WSystemFont(13));
    m_bindLabel->setTextColor(WColorWithHex(0x999999));
    m_bindLabel->setTextAlignment(ui::TextAlignment::Right);
    contentView()->addSubview(m_bindLabel);
}

std::string LMCourseRemindCell::bindText(const std::string& cellphone)
{
    // Only the empty number gets the fixed text; masking any other number is left to LMCellphone.
    return cellphone.empty() ? "未绑定手机" : LMCellphone::masked(cellphone);
}

void LMCourseRemindCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    LMSettingBasicCell::setTableViewCellItem(item);
    // Each phone value the user delivers rewrites the label and requests layout, because its width
    // changes with the text.
    observeItem(WUser::sharedInstance()->observeCellphone(), [this](const std::string& phone) {
        m_bindLabel->setText(bindText(phone));
        setNeedsLayout();
    });
}

void LMCourseRemindCell::layoutSubviews()
{
    LMSettingBasicCell::layoutSubviews();
    const ui::Rect content = contentView()->bounds();
    Sizes::w_sizeToFit(*m_bindLabel);
    // The right edge is measured from the cell's full bounds, not the content view, and is kept 43
    // points in from it.
    Sizes::setRight(*m_bindLabel, bounds().width() - 43);
    Sizes::setCenterY(*m_bindLabel, content.height() / 2);
}
