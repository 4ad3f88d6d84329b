/*
 * Builds a schedule tab from its reply. The mapped fields give the category, the title and the raw
 * chapter array. The chapter array is then turned into one row list in which every lesson row
 * follows its chapter row.
 */
#include "app/Classes/Courses/LMCourseScheduleModel.h"

#include "app/Classes/Courses/LMCourseDetailLessonHeaderItem.h"
#include "app/Classes/Courses/LMCourseScheduleHeaderItem.h"
#include "app/Classes/Courses/LMDownloadManager.h"

void LMCourseScheduleModel::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("category", category)("title", title)("subList", m_rawSubList);
}

// A null teacher keeps its place with an empty name, so the positions still match the course's
// list.
LMTeacherNames LMCourseScheduleModel::teacherNames(const std::vector<std::shared_ptr<LMTeacher>>& teachers)
{
    auto names = std::make_shared<std::vector<std::string>>();
    names->reserve(teachers.size());
    for (const auto& teacher : teachers)
        names->push_back(teacher ? teacher->name : std::string());
    return names;
}

std::shared_ptr<LMCourseScheduleModel> LMCourseScheduleModel::create(const core::Json& dictionary, LMTeacherNames teachers)
{
    auto tab = std::make_shared<LMCourseScheduleModel>();
    tab->initWithDictionary(dictionary, std::move(teachers));
    return tab;
}

void LMCourseScheduleModel::initWithDictionary(const core::Json& dictionary, LMTeacherNames teachers)
{
    initWithDictionary(dictionary);
    // A null list keeps the current one, which is empty for a new tab.
    if (teachers)
        this->teachers = std::move(teachers);

    // While the download picker is open every tab is a flat list of download rows.
    const bool flat = category == 0 || LMDownloadSelectionMode();
    // Cleared first, so a second call rebuilds the list rather than appending to it.
    subList.clear();
    for (const auto& chapter : core::asArray(m_rawSubList)) {
        std::shared_ptr<LMCourseBaseHeaderItem> row;
        if (flat)
            row = WObject::create<LMCourseDetailLessonHeaderItem>(chapter);
        else
            row = WObject::create<LMCourseScheduleHeaderItem>(chapter);
        row->teachers = this->teachers;
        subList.push_back(row);
        // Two chapters with 3 and 2 lessons give 7 rows: chapter, 3 lessons, chapter, 2 lessons.
        // Every lesson row is listed right after its chapter.
        subList.insert(subList.end(), row->subList.begin(), row->subList.end());
    }
}
