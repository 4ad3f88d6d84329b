/*
 * A chapter row of the flat timeline. When filled, it styles its title in green. It makes its
 * lesson rows as plain timeline rows, or as download rows while download selection mode is on. Its
 * cell draws that title between top and bottom hairlines.
 */
#include "app/Classes/Courses/LMCourseDetailLessonHeaderItem.h"

#include "app/Classes/Courses/LMCourseDetailLessonListItem.h"
#include "app/Classes/Courses/LMDownloadCourseItem.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(WTableViewCell, LMCourseDetailLessonHeaderCell);

void LMCourseDetailLessonHeaderItem::updateWithDictionary(const core::Json& dictionary)
{
    // The styled title is what both the height calculation and the cell's label use, so the two
    // measure the same text.
    attributedTitle = WAttributedString(title, WSystemFont(15), WColorWithHex(0x09BC64), WParagraphStyleWithLineSpacing(5));
    LMCourseBaseHeaderItem::updateWithDictionary(dictionary);
}

std::shared_ptr<LMCourseBaseLessonItem> LMCourseDetailLessonHeaderItem::makeLessonRow(const core::Json& entry)
{
    // The choice is made when the chapter is filled, so rows already made keep their kind until
    // the chapter is filled again.
    if (LMDownloadSelectionMode())
        return WObject::create<LMDownloadCourseItem>(entry);
    return WObject::create<LMCourseDetailLessonListItem>(entry);
}

double LMCourseDetailLessonHeaderItem::heightForTableView(ui::TableView& tableView)
{
    // The title is measured at the label's width (18 points of inset on each side), plus 10 points
    // above and 10 below. For a 375-point table, the text is measured at 339 points wide.
    return WLabelHeightOfAttributedString(attributedTitle, tableView.bounds().width() - 36) + 20;
}

LMCourseDetailLessonHeaderCell::LMCourseDetailLessonHeaderCell()
{
    Background::setBackgroundViewsWithColor(*this, ui::Color::white());
    m_topLine = ui::Layer::make();
    m_bottomLine = ui::Layer::make();
    // Both lines share one colour and are added as layers, so they draw without being views.
    for (auto& line : {m_topLine, m_bottomLine}) {
        line->setBackgroundColor(WColorWithGray(230));
        contentView()->layer().addSublayer(line);
    }
    m_titleLabel = std::make_shared<WLabel>();
    m_titleLabel->setFont(WSystemFont(15));
    m_titleLabel->setTextColor(WColorWithHex(0x09BC64));
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);
    contentView()->addSubview(m_titleLabel);
}

void LMCourseDetailLessonHeaderCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    if (auto chapter = std::dynamic_pointer_cast<LMCourseDetailLessonHeaderItem>(item))
        m_titleLabel->setAttributedText(chapter->attributedTitle);
    setNeedsLayout();
}

void LMCourseDetailLessonHeaderCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    Background::layoutBackgroundViews(*this);
    const ui::Rect b = contentView()->bounds();
    // One device pixel: 0.5 points at scale 2 and about 0.33 at scale 3.
    const double hairline = 1 / ui::Screen::main().scale();
    m_topLine->setFrame({0, 0, b.width(), hairline});
    m_bottomLine->setFrame({0, b.height() - hairline, b.width(), hairline});
    // The label wraps at the same width the row's height was measured at, then is centred
    // vertically.
    Sizes::sizeToFitSize(*m_titleLabel, {b.width() - 36, ui::kUnlimited});
    Sizes::setLeft(*m_titleLabel, 18);
    Sizes::setCenterY(*m_titleLabel, b.height() / 2);
}
