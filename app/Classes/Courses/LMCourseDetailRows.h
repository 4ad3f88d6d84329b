#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "app/kit/WTableViewCellItem.h"
#include "platform/ui/TableView.h"

class LMCourseDetailModel;

// The rows a course's detail shows, and how its tab strip swaps them, shared by the course detail
// and the download picker, which shows the same course with download buttons.
//   setItems({WTableSection::make(LMCourseDetailRows::headerRows(model)), tabSection});
//   LMCourseDetailRows::replaceTabRows(*tableView(), 1, oldCount, rows.size(), from, to);
// Main thread.
namespace LMCourseDetailRows {

// How rows go and come when tab `to` replaces tab `from`: a tab further right pushes the old
// rows out to the left and brings its own from the right, and the reverse; the same tab
// reloads in place (None).
struct TabAnimations {
    ui::TableViewRowAnimation leaving, arriving;
};
TabAnimations tabAnimations(int from, int to);
// Shows the rows of tab `to` in place of the `oldCount` rows of tab `from` in one section:
// a reload for the same tab, else the old rows leave and the new arrive as tabAnimations says.
void replaceTabRows(ui::TableView& table, int section, size_t oldCount, size_t newCount, int from, int to);
// Scrolls, without animation, so that the section starts at the top (or the content ends at
// the bottom when too little follows it).
void scrollSectionToTop(ui::TableView& table, int section);
// The rows heading a course: cover, time, price, a row per line of teachers, and the course's hours.
std::vector<std::shared_ptr<WTableViewCellItem>> headerRows(const std::shared_ptr<LMCourseDetailModel>& model);
// The introduction tab's row: the page at the course site, the text itself, or "暂无数据".
std::shared_ptr<WTableViewCellItem> introductionRow(const LMCourseDetailModel& model);

} // namespace LMCourseDetailRows
