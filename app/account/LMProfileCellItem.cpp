/*
 * Fills a profile row's right side from its item: an http address loads a round web picture, an
 * empty icon shows the bundled placeholder, and a non-empty description shows as grey text instead
 * of the picture. The item is filled through applyIcon, and the cell reads it back each time the
 * table hands it a row.
 */
#include "app/account/LMProfileCellItem.h"

#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/WebImage.h"

LM_REGISTER_CLASS(WTableViewCell, LMProfileCell);

std::shared_ptr<LMProfileCellItem> LMProfileCellItem::applyIcon(std::string icon, std::string desc)
{
    m_icon = std::move(icon);
    m_desc = std::move(desc);
    // Returns the same object typed as the subclass, so chained apply calls keep going on it.
    return std::static_pointer_cast<LMProfileCellItem>(shared_from_this());
}

LMProfileCell::LMProfileCell()
{
    m_descLabel = std::make_shared<WLabel>();
    m_descLabel->setFont(WSystemFont(13));
    m_descLabel->setTextColor(WColorWithHex(0xCCCCCC));
    m_descLabel->setTextAlignment(ui::TextAlignment::Right);
    contentView()->addSubview(m_descLabel);
    m_iconImg = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 30, 30});
    m_iconImg->layer().setCornerRadius(15);
    m_iconImg->setClipsToBounds(true);
    contentView()->addSubview(m_iconImg);
}

void LMProfileCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    LMSettingBasicCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMProfileCellItem>(item);
    if (!row)
        return;
    m_descLabel->setText(row->desc());
    // The picture shows only with an empty description; the nickname row passes its name here,
    // which hides the picture.
    m_iconImg->setHidden(!row->desc().empty());
    std::string lower = row->icon();
    for (auto& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (row->icon().empty())
        m_iconImg->setImage(ui::Image::named("pictures"));
    else if (lower.find("http") != std::string::npos)
        ui::WebImage::setImage(m_iconImg, row->icon(), ui::Image::named("pictures"));
    // Any other value leaves the picture as it was.
}

void LMProfileCell::layoutSubviews()
{
    LMSettingBasicCell::layoutSubviews();
    ui::Rect frame = bounds();
    // One point shorter than the row, so the bottom point is left uncovered by the backgrounds and
    // the content.
    frame.size.height -= 1;
    if (auto background = backgroundView())
        background->setFrame(frame);
    if (auto selected = selectedBackgroundView())
        selected->setFrame(frame);
    contentView()->setFrame(frame);
    const ui::Rect content = contentView()->bounds();
    Sizes::w_sizeToFit(*m_descLabel);
    Sizes::setRight(*m_descLabel, content.width() - 45);
    Sizes::setCenterY(*m_descLabel, content.height() / 2);
    Sizes::setRight(*m_iconImg, content.width() - 45);
    Sizes::setCenterY(*m_iconImg, content.height() / 2);
}
