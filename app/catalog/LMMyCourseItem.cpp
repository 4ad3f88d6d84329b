/*
 * Fills a course in two steps. The mapper reads the JSON keys into the plain m_read copy, then
 * every observable is set from that copy. Observers therefore fire only after the whole record has
 * been read.
 */
#include "app/catalog/LMMyCourseItem.h"
#include "platform/core/Assert.h"

void LMMyCourseItem::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("courseId", m_read.courseId)("courseAppImage", m_read.courseAppImage)("courseTime", m_read.courseTime);
    m("courseTitle", m_read.courseTitle)("totalCourses", m_read.totalCourses)("categoryName", m_read.categoryName);
    m("index", m_read.index)("lesson", m_read.lesson)("subLesson", m_read.subLesson);
    m("nextLiveTime", m_read.nextLiveTime)("live", m_read.live);
}

void LMMyCourseItem::updateWithDictionary(const core::Json& dictionary)
{
    LM_ASSERT_MAIN();
    WObject::updateWithDictionary(dictionary);
    courseId.set(m_read.courseId);
    courseAppImage.set(m_read.courseAppImage);
    courseTime.set(m_read.courseTime);
    courseTitle.set(m_read.courseTitle);
    totalCourses.set(m_read.totalCourses);
    categoryName.set(m_read.categoryName);
    index.set(m_read.index);
    lesson.set(m_read.lesson);
    subLesson.set(m_read.subLesson);
    nextLiveTime.set(m_read.nextLiveTime);
    live.set(m_read.live);
}

void LMMyCourseItem::takeFields(const LMMyCourseItem& newer)
{
    m_read = newer.m_read;
    // m_read is taken whole from the newer course. An empty dictionary then runs the update, which
    // sets every observable from the copied values so the rows showing this item hear of each
    // field.
    updateWithDictionary(core::Json::object());
}
