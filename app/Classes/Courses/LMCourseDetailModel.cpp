/*
 * Reads a course detail reply into the model. Scalars map straight onto fields. Teachers and
 * schedule are first kept as raw JSON, then built after the base mapping: teachers first, so every
 * schedule tab can be given their names.
 */
#include "app/Classes/Courses/LMCourseDetailModel.h"

void LMCourseDetailModel::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("categoryId", categoryId)("categoryName", categoryName)("courseImgUrl", courseImgUrl)("courseAppImage", courseAppImage);
    m("courseIntroduction", courseIntroduction)("courseIntroductionUrl", courseIntroductionUrl);
    m("courseOriginalPrice", courseOriginalPrice)("coursePeriod", coursePeriod)("courseSalePrice", courseSalePrice);
    m("courseTime", courseTime)("courseTitle", courseTitle)("coursestatus", coursestatus)("expireDate", expireDate);
    m("isBuy", isBuy)("registrationDeadline", registrationDeadline)("teacherList", m_rawTeacherList)("userNum", userNum);
    // The schedule tabs need the teacher names, so they are built in updateWithDictionary rather
    // than mapped directly.
    m("schedule", m_rawSchedule);
}

void LMCourseDetailModel::updateWithDictionary(const core::Json& dictionary)
{
    WObject::updateWithDictionary(dictionary);
    // When the teachers cannot be read as a list of objects, the course keeps an empty list
    // instead of failing.
    teacherList = WObject::arrayWithDicionaryArray<LMTeacher>(m_rawTeacherList).value_or(std::vector<std::shared_ptr<LMTeacher>>{});
    // Cleared so that updating the course again replaces its tabs instead of adding to them.
    schedule.clear();
    // The names are worked out once and shared by every tab.
    const auto names = LMCourseScheduleModel::teacherNames(teacherList);
    for (const auto& tab : core::asArray(m_rawSchedule))
        schedule.push_back(LMCourseScheduleModel::create(tab, names));
}
