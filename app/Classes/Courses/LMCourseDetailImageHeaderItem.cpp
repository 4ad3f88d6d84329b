/*
 * Shows the course cover filling its cell. A dark overlay covers it while the row's course has
 * status 4. The row only reports its height. The cell follows the row's observable course, so it
 * redraws when the course arrives or changes.
 */
#include "app/Classes/Courses/LMCourseDetailImageHeaderItem.h"

#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebImage.h"

LM_REGISTER_CLASS(WTableViewCell, LMCourseDetailImageHeaderCell);

// On a 375-point-wide screen this is 375 / 750 * 458 = 229, plus 1, giving 230.
double LMCourseDetailImageHeaderItem::heightForTableView(ui::TableView&) { return ui::Screen::main().size().width / 750 * 458 + 1; }

LMCourseDetailImageHeaderCell::LMCourseDetailImageHeaderCell()
{
    m_imageView = std::make_shared<ui::ImageView>();
    m_imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    m_imageView->setClipsToBounds(true);
    m_overlay = std::make_shared<ui::View>();
    m_overlay->setBackgroundColor(WColorWithHexAlpha(0x222222, 0.7));
    m_overlay->setHidden(true);
    contentView()->addSubview(m_imageView);
    contentView()->addSubview(m_overlay);
}

void LMCourseDetailImageHeaderCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMCourseDetailItemBase>(item);
    if (!row)
        return;
    // Runs each time the row's course changes. With no course, the image is cleared and the
    // overlay stays hidden.
    observeItem(row->detailModel, [this](const std::shared_ptr<LMCourseDetailModel>& model) {
        ui::WebImage::setImage(m_imageView, model ? model->courseImgUrl : std::string());
        m_overlay->setHidden(!model || model->coursestatus != 4);
    });
}

void LMCourseDetailImageHeaderCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    // The overlay takes the image's frame, so it always darkens exactly the cover.
    m_imageView->setFrame(contentView()->bounds());
    m_overlay->setFrame(m_imageView->frame());
}
