/*
 * Builds and fills the cell for a schedule lesson row: a play-state icon, the lesson title and a
 * one-pixel line at the bottom. Binding a row sets the title once and observes the row's play
 * status. Each status change after that swaps the icon and the background and asks for a new
 * layout.
 */
#include "app/Classes/Courses/LMCourseScheduleLessonItem.h"

#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

// Registers the cell under its class name, the same string that
// LMCourseScheduleLessonItem::cellClass returns.
LM_REGISTER_CLASS(WTableViewCell, LMCourseScheduleLessonCell);

LMCourseScheduleLessonCell::LMCourseScheduleLessonCell()
{
    setCellBackgroundColor(ui::Color::white());
    Background::setSelectedBackgroundViewWithColor(*this, WColorWithHex(0x09BC64));
    m_iconView = std::make_shared<ui::ImageView>();
    m_titleLabel = std::make_shared<ui::Label>();
    m_titleLabel->setFont(WSystemFont(14));
    m_titleLabel->setTextColor(WColorWithHex(0x222222));
    m_bottomLine = std::make_shared<ui::View>();
    m_bottomLine->setBackgroundColor(WColorWithHex(0xE1E1E1));
    contentView()->addSubview(m_iconView);
    contentView()->addSubview(m_titleLabel);
    contentView()->addSubview(m_bottomLine);
}

void LMCourseScheduleLessonCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto lesson = std::dynamic_pointer_cast<LMCourseScheduleLessonItem>(item);
    if (!lesson)
        return;
    m_titleLabel->setText(lesson->title);
    // The title is written once per binding; only the play status is followed after that.
    observeItem(lesson->playStatus, [this](LMLessonPlayStatus status) { showPlayStatus(status); });
    setNeedsLayout();
}

void LMCourseScheduleLessonCell::showPlayStatus(LMLessonPlayStatus status)
{
    const char* icon = nullptr;
    ui::Color background = ui::Color::white();
    switch (status) {
    case LMLessonPlayStatus::NotPlaying: icon = "play"; break;
    // Paused and Playing share the colour also used for the selected background, so only the icon
    // tells them apart.
    case LMLessonPlayStatus::Paused: icon = "pause", background = WColorWithHex(0x09BC64); break;
    case LMLessonPlayStatus::Playing: icon = "play_current", background = WColorWithHex(0x09BC64); break;
    default: return;
    }
    m_iconView->setImage(ui::Image::named(icon));
    setCellBackgroundColor(background);
    setNeedsLayout();
}

void LMCourseScheduleLessonCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    Background::layoutBackgroundViews(*this);
    const ui::Rect b = contentView()->bounds();
    Sizes::w_sizeToFit(*m_iconView);
    Sizes::setLeft(*m_iconView, 14);
    Sizes::setCenterY(*m_iconView, b.height() / 2);
    // Traced on a 320-point row with a 20-point icon: the icon spans 14 to 34, and the title
    // starts at 48 with at most 258 points, ending 14 short of the edge.
    Sizes::sizeToFitSize(*m_titleLabel, {b.width() - Sizes::right(*m_iconView) - 28, b.height()});
    Sizes::setLeft(*m_titleLabel, Sizes::right(*m_iconView) + 14);
    Sizes::setCenterY(*m_titleLabel, b.height() / 2);
    // One device pixel: on a scale-2 screen the line is 0.5 points tall and sits on the row's last
    // pixel.
    const double hairline = 1 / ui::Screen::main().scale();
    m_bottomLine->setFrame({0, b.height() - hairline, b.width(), hairline});
}
