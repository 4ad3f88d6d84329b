/*
 * Implements the settings row. The item holds a title and an indicator flag with chainable
 * setters. The cell binds these to a label and an image view and lays them out 15 points in from
 * each side.
 */
#include "app/Classes/Rows/LMSettingBasicCellItem.h"

#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"

LM_REGISTER_CLASS(WTableViewCell, LMSettingBasicCell);

std::shared_ptr<LMSettingBasicCellItem> LMSettingBasicCellItem::applyTitle(std::string title)
{
    m_title = std::move(title);
    // Returns this item so calls can chain; the item must already be owned by a shared_ptr, as
    // with make_shared, for shared_from_this to work.
    return std::static_pointer_cast<LMSettingBasicCellItem>(shared_from_this());
}

std::shared_ptr<LMSettingBasicCellItem> LMSettingBasicCellItem::applyShowIndicator(bool show)
{
    m_showIndicator = show;
    return std::static_pointer_cast<LMSettingBasicCellItem>(shared_from_this());
}

LMSettingBasicCell::LMSettingBasicCell()
{
    m_titleLabel = std::make_shared<ui::Label>();
    m_titleLabel->setBackgroundColor(ui::Color::clear());
    m_titleLabel->setFont(WSystemFont(16));
    m_titleLabel->setTextColor(WColorWithHex(0x535353));
    contentView()->addSubview(m_titleLabel);
    m_indicatorView = std::make_shared<ui::ImageView>(ui::Image::named("setting_indicator.png"));
    contentView()->addSubview(m_indicatorView);
    auto background = std::make_shared<ui::View>();
    background->setBackgroundColor(ui::Color::white());
    setBackgroundView(background);
    auto selected = std::make_shared<ui::View>();
    selected->setBackgroundColor(ui::Color::white());
    setSelectedBackgroundView(selected);
}

void LMSettingBasicCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMSettingBasicCellItem>(item);
    // Any other item type shows an empty title and a hidden indicator, so a reused cell clears its
    // previous row.
    m_titleLabel->setText(row ? row->title() : std::string());
    m_indicatorView->setHidden(!row || !row->showIndicator());
    setNeedsLayout();
}

void LMSettingBasicCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect content = contentView()->bounds();
    m_titleLabel->sizeToFit();
    Sizes::setLeft(*m_titleLabel, 15);
    Sizes::setCenterY(*m_titleLabel, content.height() / 2);
    // A hidden indicator is left where it is, since its frame only matters when it is shown.
    if (!m_indicatorView->isHidden()) {
        Sizes::setCenterY(*m_indicatorView, content.height() / 2);
        // This mirrors the title's 15-point left inset, e.g. in a 320-point-wide row the
        // indicator's right edge lands at 305.
        Sizes::setRight(*m_indicatorView, content.width() - 15);
    }
}
