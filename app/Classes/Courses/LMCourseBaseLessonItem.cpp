/*
 * Maps a lesson entry's keys onto the row, after the base row's own fields.
 */
#include "app/Classes/Courses/LMCourseBaseLessonItem.h"

void LMCourseBaseLessonItem::mapFields(WMapper& m)
{
    WTableViewCellItem::mapFields(m);
    m("category", category)("lesson", lesson)("title", title)("teachers", teachers);
}
