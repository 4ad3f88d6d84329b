/*
 * Fills what an order bought and turns it into `courses`. A "courses" array makes a package of the
 * mapped courses; anything else builds one course from the item's own title, image and period.
 */
#include "app/commerce/LMOrderItemInfo.h"

void LMOrderItemInfo::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("isPackage", isPackage)("packageTitle", packageTitle)("courses", m_coursesJson)("courseImage", courseImage);
    m("coursePeriod", coursePeriod)("courseTitle", courseTitle);
}

void LMOrderItemInfo::updateWithDictionary(const core::Json& dictionary)
{
    WObject::updateWithDictionary(dictionary);
    if (m_coursesJson.is_array()) {
        courses = *arrayWithDicionaryArray<LMCourseInfo>(m_coursesJson);
        isPackage = true;
        return;
    }
    // A missing or non-array "courses" always yields exactly one course.
    auto course = std::make_shared<LMCourseInfo>();
    course->courseTitle = courseTitle;
    course->courseImg = courseImage;
    course->coursePeriod = coursePeriod;
    courses = {course};
}
