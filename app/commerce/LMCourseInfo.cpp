/*
 * Maps the course's JSON keys onto its fields after the base class maps its own.
 */
#include "app/commerce/LMCourseInfo.h"

void LMCourseInfo::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("courseImg", courseImg)("coursePeriod", coursePeriod)("courseStartTime", courseStartTime);
    m("coursePrice", coursePrice)("courseTitle", courseTitle)("courseId", courseId);
}
