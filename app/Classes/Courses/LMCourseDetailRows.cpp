/*
 * Builds the course detail's fixed header rows and its introduction row, and moves the tab
 * section's rows when the tab changes. headerRows hands every fixed row the same model.
 * tabAnimations picks slide directions that replaceTabRows applies in one batch update.
 * scrollSectionToTop clamps the offset so the view never scrolls past the content's end.
 */
#include "app/Classes/Courses/LMCourseDetailRows.h"

#include <algorithm>

#include "app/Classes/Courses/LMCourseDetailImageHeaderItem.h"
#include "app/Classes/Courses/LMCourseDetailIntroduceItem.h"
#include "app/Classes/Courses/LMCourseDetailModel.h"
#include "app/Classes/Courses/LMCourseDetailPriceItem.h"
#include "app/Classes/Courses/LMCourseDetailTeachersItem.h"
#include "app/Classes/Courses/LMCourseDetailTimeItem.h"
#include "app/Classes/Rows/LMNoMsgCellItem.h"
#include "app/Classes/Settings/LMSettings.h"

namespace LMCourseDetailRows {

TabAnimations tabAnimations(int from, int to)
{
    using A = ui::TableViewRowAnimation;
    // Example: from 0 to 1 gives Left for leaving and Right for arriving; from 1 to 0 gives the
    // reverse.
    if (to == from)
        return {A::None, A::None};
    return to > from ? TabAnimations{A::Left, A::Right} : TabAnimations{A::Right, A::Left};
}

void replaceTabRows(ui::TableView& table, int section, size_t oldCount, size_t newCount, int from, int to)
{
    // The same tab has no direction to slide, so the whole table reloads and the two counts go
    // unused.
    if (from == to) {
        table.reloadData();
        return;
    }
    const TabAnimations animations = tabAnimations(from, to);
    std::vector<ui::IndexPath> old, fresh;
    // Every old row is deleted and every new one inserted, even where the counts overlap, so the
    // whole section slides. Example: oldCount 3 and newCount 5 delete rows 0–2 and insert rows
    // 0–4.
    for (size_t i = 0; i < oldCount; ++i)
        old.push_back({section, int(i)});
    for (size_t i = 0; i < newCount; ++i)
        fresh.push_back({section, int(i)});
    // Deletions and insertions go in one batch, so the old rows leave while the new ones arrive.
    table.beginUpdates();
    table.deleteRowsAtIndexPaths(old, animations.leaving);
    table.insertRowsAtIndexPaths(fresh, animations.arriving);
    table.endUpdates();
}

void scrollSectionToTop(ui::TableView& table, int section)
{
    // Lays out first, so that contentSize and rectForSection account for the rows just set.
    table.layoutIfNeeded();
    // The largest offset that still fills the view. Example: content 1200 high in a 700-high view
    // gives 500, so a section at 800 stops at 500. Content shorter than the view gives 0.
    const double bottom = std::max(0.0, table.contentSize().height - table.bounds().height());
    table.setContentOffset({0, std::min(table.rectForSection(section).y(), bottom)});
}

std::vector<std::shared_ptr<WTableViewCellItem>> headerRows(const std::shared_ptr<LMCourseDetailModel>& model)
{
    std::vector<std::shared_ptr<WTableViewCellItem>> header;
    // Sets the model on rows of the base type. The teacher lines already have it from lines(), so
    // they are pushed as they are.
    auto add = [&](std::shared_ptr<LMCourseDetailItemBase> row) {
        row->setDetailModel(model);
        header.push_back(std::move(row));
    };
    add(std::make_shared<LMCourseDetailImageHeaderItem>());
    add(std::make_shared<LMCourseDetailTimeItem>());
    add(std::make_shared<LMCourseDetailPriceItem>());
    // With no teachers there are no lines, and the hours row follows the price row directly.
    for (auto& line : LMCourseDetailTeacherLineItem::lines(model))
        header.push_back(std::move(line));
    add(std::make_shared<LMCourseDetailTeachersItem>());
    return header;
}

std::shared_ptr<WTableViewCellItem> introductionRow(const LMCourseDetailModel& model)
{
    // An empty introduction gives the placeholder even when a URL is set.
    if (model.courseIntroduction.empty())
        return std::make_shared<LMNoMsgCellItem>("暂无数据");
    auto introduction = std::make_shared<LMCourseDetailIntroduceItem>();
    // A URL wins over the HTML text. It is joined to the course site root by plain concatenation.
    if (!model.courseIntroductionUrl.empty())
        introduction->setContentURL(LMSettings::shared().courseSiteRoot().url() + model.courseIntroductionUrl);
    else
        introduction->setContentHTML(model.courseIntroduction);
    return introduction;
}

} // namespace LMCourseDetailRows
