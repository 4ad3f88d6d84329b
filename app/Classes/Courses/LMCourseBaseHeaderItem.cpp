/*
 * Fills a chapter row from its reply object, then turns each raw lesson entry into a lesson row of
 * the subclass's kind, numbering them in order and marking the last one.
 */
#include "app/Classes/Courses/LMCourseBaseHeaderItem.h"

void LMCourseBaseHeaderItem::mapFields(WMapper& m)
{
    WTableViewCellItem::mapFields(m);
    m("category", category)("title", title)("subList", m_rawSubList);
}

void LMCourseBaseHeaderItem::updateWithDictionary(const core::Json& dictionary)
{
    WTableViewCellItem::updateWithDictionary(dictionary);
    // Cleared first so that filling the row again replaces its lessons instead of appending to
    // them. Three entries give indices 1, 2 and 3, and only the third is marked isLast; with no
    // entries, no row is marked.
    subList.clear();
    const core::Json& entries = core::asArray(m_rawSubList);
    subList.reserve(entries.size());
    int counter = 1;
    for (const auto& entry : entries) {
        auto row = makeLessonRow(entry);
        row->index = counter++;
        subList.push_back(std::move(row));
    }
    if (!subList.empty())
        subList.back()->isLast = true;
}
