/*
 * Binds each record field to the reply key of the same spelling, after the base object's fields.
 */
#include "app/Classes/Courses/LMRecordModel.h"

void LMRecordModel::mapFields(WMapper& map)
{
    WObject::mapFields(map);
    map("courseId", courseId)("downloadUrl", downloadUrl)("expireTime", expireTime)("lastModified", lastModified);
    map("lessonId", lessonId)("md5", md5)("name", name)("size", size);
}
