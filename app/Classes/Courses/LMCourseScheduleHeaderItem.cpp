/*
 * Implements a schedule chapter row that opens and closes its lessons in place. The item makes
 * lesson rows tagged with its title. toggleIn finds the item in the section's row list, inserts or
 * removes its subList right after it, applies the same change to the table in one batch, and then
 * flips selected. The cell shows the title and an arrow chosen from selected, laid out from the
 * right edge.
 */
#include "app/Classes/Courses/LMCourseScheduleHeaderItem.h"

#include <algorithm>

#include "app/Classes/Courses/LMCourseScheduleLessonItem.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(WTableViewCell, LMCourseScheduleHeaderCell);

std::shared_ptr<LMCourseBaseLessonItem> LMCourseScheduleHeaderItem::makeLessonRow(const core::Json& entry)
{
    // Each lesson row is created from its JSON entry and carries the chapter title as its
    // subTitle.
    auto row = WObject::create<LMCourseScheduleLessonItem>(entry);
    row->subTitle = title;
    return row;
}

bool LMCourseScheduleHeaderItem::toggleIn(std::vector<std::shared_ptr<WTableViewCellItem>>& rows, ui::TableView& table, int section)
{
    // Found by pointer identity; a chapter not in rows returns false and changes nothing.
    const auto at = std::find(rows.begin(), rows.end(), std::static_pointer_cast<WTableViewCellItem>(shared_from_this()));
    if (at == rows.end())
        return false;
    const size_t d = size_t(at - rows.begin());
    std::vector<ui::IndexPath> affected;
    // The lessons occupy the rows right after the chapter. Example: a chapter at row 2 with 3
    // lessons covers rows 3, 4 and 5.
    for (size_t i = 0; i < subList.size(); ++i)
        affected.push_back({section, int(d + 1 + i)});
    table.beginUpdates();
    // selected means the lessons are shown, so this branch removes them. end is clamped so the
    // erase stays inside rows.
    if (selected.get()) {
        const size_t end = std::min(rows.size(), d + 1 + subList.size());
        rows.erase(rows.begin() + std::ptrdiff_t(d + 1), rows.begin() + std::ptrdiff_t(end));
        table.deleteRowsAtIndexPaths(affected, ui::TableViewRowAnimation::Bottom);
    } else {
        // The same shared items are inserted each time, so closing and reopening reuses them.
        rows.insert(rows.begin() + std::ptrdiff_t(d + 1), subList.begin(), subList.end());
        table.insertRowsAtIndexPaths(affected, ui::TableViewRowAnimation::Top);
    }
    table.endUpdates();
    // Flipped after the table update; the cell's observer then swaps the arrow.
    setSelected(!selected.get());
    return true;
}

LMCourseScheduleHeaderCell::LMCourseScheduleHeaderCell()
{
    setCellBackgroundColor(ui::Color::white());
    m_titleLabel = std::make_shared<ui::Label>();
    m_titleLabel->setFont(WSystemFont(14));
    m_titleLabel->setTextColor(WColorWithHex(0x222222));
    m_arrowView = std::make_shared<ui::ImageView>();
    m_bottomLine = std::make_shared<ui::View>();
    m_bottomLine->setBackgroundColor(WColorWithHex(0xE1E1E1));
    contentView()->addSubview(m_titleLabel);
    contentView()->addSubview(m_arrowView);
    contentView()->addSubview(m_bottomLine);
}

void LMCourseScheduleHeaderCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto chapter = std::dynamic_pointer_cast<LMCourseScheduleHeaderItem>(item);
    if (!chapter)
        return;
    m_titleLabel->setText(chapter->title);
    observeItem(chapter->selected, [this](bool on) {
        // Shown lessons take the "unfold" image, hidden ones "fold".
        m_arrowView->setImage(ui::Image::named(on ? "unfold" : "fold"));
        setNeedsLayout();
    });
    setNeedsLayout();
}

void LMCourseScheduleHeaderCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    Sizes::w_sizeToFit(*m_arrowView);
    Sizes::setRight(*m_arrowView, b.width() - 14);
    Sizes::setCenterY(*m_arrowView, b.height() / 2);
    // The title fits between the 14-point left inset and 14 points short of the arrow.
    Sizes::sizeToFitSize(*m_titleLabel, {Sizes::left(*m_arrowView) - 28, b.height()});
    Sizes::setLeft(*m_titleLabel, 14);
    Sizes::setCenterY(*m_titleLabel, b.height() / 2);
    const double hairline = 1 / ui::Screen::main().scale();
    // One physical pixel: a scale of 2 gives 0.5 points.
    m_bottomLine->setFrame({0, b.height() - hairline, b.width(), hairline});
}
