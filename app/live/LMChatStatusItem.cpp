/*
 * Shows an LMChatStatusItem as one line of coloured 14 pt text: 14 points from the left edge,
 * centred vertically, and kept at least 14 points clear of the right edge.
 */
#include "app/live/LMChatStatusItem.h"

#include "app/kit/UILabel+Helper.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WLabel.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Constraint.h"

LM_REGISTER_CLASS(WTableViewCell, LMChatStatusCell);

LMChatStatusCell::LMChatStatusCell()
{
    m_label = LabelHelper::labelWithFont<WLabel>(WSystemFont(14));
    m_label->setNumberOfLines(1);
    auto content = contentView();
    content->addSubview(m_label);
    m_label->makeConstraints([&](ui::ConstraintMaker& make) {
        make.left().equalTo(content).offset(14);
        make.centerY().equalTo(content);
        // lessThanOrEqualTo lets short text keep its natural width and still caps long text.
        make.right().lessThanOrEqualTo(content).offset(-14);
    });
}

void LMChatStatusCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto status = std::dynamic_pointer_cast<LMChatStatusItem>(item);
    // Any other item type leaves the label as it was.
    if (!status)
        return;
    m_label->setTextColor(status->textColor);
    m_label->setText(status->text);
    setNeedsLayout();
}
