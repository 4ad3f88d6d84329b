/*
 * Fills the download centre's downloading tab when nothing is downloading, with an image, a
 * message and a button that leads to the learner's courses. The button reaches its cell through
 * LMCellAction. gotoMyCourse runs the item's dismiss closure, then sets the download manager's
 * isGoingtoMyCourse flag.
 */
#include "app/playback/downloads/LMNoneDownloadingItem.h"

#include "app/kit/LMCellAction.h"
#include "app/kit/UILabel+Helper.h"
#include "app/kit/UIView+Sizes.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(WTableViewCell, LMNoneDownloadingCell);

double LMNoneDownloadingItem::heightForTableView(ui::TableView&)
{
    // Takes the screen height less 64 and 45 points; for example, a 667-point screen gives a
    // 558-point row.
    return ui::Screen::main().size().height - 64 - 45;
}

LMNoneDownloadingCell::LMNoneDownloadingCell()
{
    setCellBackgroundColor(ui::Color::white());
    m_image = std::make_shared<ui::ImageView>(ui::Image::named("image_没有下载内容"));
    m_label = LabelHelper::labelWithFont(WSystemFont(12), WColorWithGray(102));
    m_label->setText("没有正在下载的课程");
    m_button = ui::Button::make(ui::ButtonType::Custom);
    m_button->layer().setBorderWidth(1);
    m_button->layer().setBorderColor(WColorWithHex(0x09BC64));
    m_button->layer().setCornerRadius(5);
    m_button->setClipsToBounds(true);
    m_button->setTitle("去我的课程看看", ui::ControlState::Normal);
    m_button->setTitleColor(WColorWithHex(0x09BC64), ui::ControlState::Normal);
    m_button->titleLabel()->setFont(WSystemFont(14));
    m_button->addAction(ui::ControlEvent::TouchUpInside,
                        LMCellAction::to<LMNoneDownloadingCell>([](LMNoneDownloadingCell& cell, ui::Control&) { cell.gotoMyCourse(); }));
    contentView()->addSubview(m_image);
    contentView()->addSubview(m_label);
    contentView()->addSubview(m_button);
}

void LMNoneDownloadingCell::gotoMyCourse()
{
    // Closing the centre may let go of this cell.
    auto keep = shared_from_this();
    // Without an item or a dismiss closure, only the flag is set.
    auto row = std::dynamic_pointer_cast<LMNoneDownloadingItem>(tableViewCellItem());
    if (row && row->dismiss) {
        // The closure is copied first, so it survives even if running it releases the item that
        // holds it.
        auto dismiss = row->dismiss;
        dismiss();
    }
    // keep holds the cell until here, so this line still runs after the centre closes.
    LMDownloadManager::sharedInstance()->isGoingtoMyCourse.set(true);
}

void LMNoneDownloadingCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const double centre = contentView()->bounds().width() / 2;
    Sizes::w_sizeToFit(*m_image);
    Sizes::setTop(*m_image, 70);
    Sizes::setCenterX(*m_image, centre);
    Sizes::w_sizeToFit(*m_label);
    Sizes::setTop(*m_label, Sizes::bottom(*m_image) + 20);
    Sizes::setCenterX(*m_label, centre);
    // The 130-point button is centred by placing its left edge at centre - 65, 20 points below the
    // label.
    m_button->setFrame({centre - 65, Sizes::bottom(*m_label) + 20, 130, 40});
}
