#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/WObject.h"
#include "app/Classes/Courses/LMRecordModel.h"

// One lesson of a course schedule, as the detail reply gives it. Times are milliseconds since
// 1970; status is 0 not started, 1 live now, anything else recorded. A scheduleId that is
// empty or "0" means the lesson belongs to no schedule.
class LMLessonModel : public WObject {
public:
    std::string attachment;
    std::string authcode;
    int category = 0;
    std::string courseId;
    std::string duration;
    std::string examId;
    double expireTime = 0;
    bool hasHomework = false;
    std::string homeworkId;
    std::string id;
    std::string lesson;
    std::string lessonId;
    std::string lessonTitle;
    std::string ownerid;
    bool specialLesson = false;
    double startTime = 0;
    int status = 0;
    std::string subLesson;
    std::string subLessonId;
    std::string subLessonTitle;
    double updateTime = 0;
    std::string videoUrl;
    // The lesson's downloadable recording; null when it offers none.
    std::shared_ptr<LMRecordModel> recordInfo;
    std::string schedule;
    std::string scheduleId;

    bool hasSchedule() const { return !scheduleId.empty() && scheduleId != "0"; }
    // The id the live host, the notices and the downloads know a lesson by: the lesson and the
    // sub-lesson joined by "-".
    static std::string joinedLessonId(const std::string& lessonId, const std::string& subLessonId) { return lessonId + "-" + subLessonId; }

protected:
    void mapFields(WMapper& m) override;
};
