#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Classes/Courses/LMCourseBaseHeaderItem.h"
#include "app/Classes/Courses/LMTeacher.h"
#include "app/kit/WObject.h"

// One schedule tab of a course. Its chapters become one flat list of rows: each chapter row
// followed by its lesson rows. A tab of category 0 is a flat timeline, any other category has
// foldable chapters; while the download picker is open every tab is built flat with download
// rows. The choice is made once, when the tab is built.
//   auto tab = LMCourseScheduleModel::create(reply["schedule"][0], LMCourseScheduleModel::teacherNames(course->teacherList));
class LMCourseScheduleModel : public WObject {
public:
    int category = 0;
    std::string title;
    std::vector<std::shared_ptr<WTableViewCellItem>> subList;
    // The course's teachers' names, in order: one list the course's tabs and chapters share, so
    // a reply's size is read once however many tabs and chapters it has.
    LMTeacherNames teachers = std::make_shared<const std::vector<std::string>>();

    static LMTeacherNames teacherNames(const std::vector<std::shared_ptr<LMTeacher>>& teachers);
    using WObject::initWithDictionary;
    void initWithDictionary(const core::Json& dictionary, LMTeacherNames teachers);
    static std::shared_ptr<LMCourseScheduleModel> create(const core::Json& dictionary, LMTeacherNames teachers);

protected:
    void mapFields(WMapper& m) override;

private:
    core::Json m_rawSubList;
};
