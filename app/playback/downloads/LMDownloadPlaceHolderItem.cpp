/*
 * Draws the row that shows the total size of finished downloads in whole MB. The cell observes its
 * item's size and re-centres its label on each change.
 */
#include "app/playback/downloads/LMDownloadPlaceHolderItem.h"

#include "app/kit/UILabel+Helper.h"
#include "app/kit/UIView+Sizes.h"
#include "platform/core/ClassRegistry.h"

LM_REGISTER_CLASS(WTableViewCell, LMDownloadPlaceHolderCell);

LMDownloadPlaceHolderCell::LMDownloadPlaceHolderCell()
{
    m_sizeLabel = LabelHelper::labelWithFont(WSystemFont(12), WColorWithGray(102));
    contentView()->addSubview(m_sizeLabel);
}

void LMDownloadPlaceHolderCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    if (auto row = std::dynamic_pointer_cast<LMDownloadPlaceHolderItem>(item))
        observeItem(row->size, [this](int size) {
            m_sizeLabel->setText("共" + std::to_string(size) + "M");
            // A new text can change the label's width, so layout centres it again.
            setNeedsLayout();
        });
}

void LMDownloadPlaceHolderCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    Sizes::w_sizeToFit(*m_sizeLabel);
    Sizes::setCenterX(*m_sizeLabel, b.width() / 2);
    Sizes::setCenterY(*m_sizeLabel, b.height() / 2);
}
