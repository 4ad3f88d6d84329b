/*
 * Binds each lesson field to the reply key spelled the same way, after the base object's own
 * fields.
 */
#include "app/Classes/Courses/LMLessonModel.h"

void LMLessonModel::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("attachment", attachment)("authcode", authcode)("category", category)("courseId", courseId)("duration", duration);
    m("examId", examId)("expireTime", expireTime)("hasHomework", hasHomework)("homeworkId", homeworkId)("id", id);
    m("lesson", lesson)("lessonId", lessonId)("lessonTitle", lessonTitle)("ownerid", ownerid)("specialLesson", specialLesson);
    m("startTime", startTime)("status", status)("subLesson", subLesson)("subLessonId", subLessonId);
    // recordInfo is bound as a whole nested model, the record that a download is made from.
    m("subLessonTitle", subLessonTitle)("updateTime", updateTime)("videoUrl", videoUrl)("recordInfo", recordInfo)("schedule", schedule);
    m("scheduleId", scheduleId);
}
