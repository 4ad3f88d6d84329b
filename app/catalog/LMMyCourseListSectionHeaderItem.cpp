/*
 * Draws the section heading cell. The constructor builds a green label, a gray hairline layer and
 * a hidden arrow. setTableViewCellItem ties the label text and the arrow's visibility to the
 * item's observables, and layoutSubviews places all three.
 */
#include "app/catalog/LMMyCourseListSectionHeaderItem.h"

#include "app/kit/UILabel+Helper.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(WTableViewCell, LMMyCourseListSectionHeaderCell);

LMMyCourseListSectionHeaderCell::LMMyCourseListSectionHeaderCell()
{
    setCellBackgroundColor(ui::Color::white());
    m_label = LabelHelper::labelWithFont<WLabel>(WSystemFont(14), WColorWithHex(0x209C61));
    m_line = ui::Layer::make();
    m_line->setBackgroundColor(WColorWithRGB(201, 202, 204));
    contentView()->layer().addSublayer(m_line);
    m_indicatorView = std::make_shared<ui::ImageView>(ui::Image::named("icon_arrow_class"));
    // The arrow stays hidden until an item with hasIndicator true is set.
    m_indicatorView->setHidden(true);
    contentView()->addSubview(m_label);
    contentView()->addSubview(m_indicatorView);
}

void LMMyCourseListSectionHeaderCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto header = std::dynamic_pointer_cast<LMMyCourseListSectionHeaderItem>(item);
    // Any other item type returns here and binds nothing.
    if (!header)
        return;
    observeItem(header->title, [this](const std::string& title) { m_label->setText(title); });
    observeItem(header->hasIndicator, [this](bool on) { m_indicatorView->setHidden(!on); });
    setNeedsLayout();
}

void LMMyCourseListSectionHeaderCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const double cw = contentView()->bounds().width(), ch = contentView()->bounds().height();
    m_label->setFrame({17, 0, cw - 34, ch});
    // The line sits at y = ch, just below the content, and is one physical pixel tall: 0.5 points
    // on a 2x screen.
    m_line->setFrame({0, ch, cw, 1 / ui::Screen::main().scale()});
    m_indicatorView->sizeToFit();
    // Sized to its image, the arrow ends 7 points from the right edge and is centred vertically,
    // at y 19 when the content is 38 high.
    Sizes::setRight(*m_indicatorView, cw - 7);
    Sizes::setCenterY(*m_indicatorView, ch / 2);
}
