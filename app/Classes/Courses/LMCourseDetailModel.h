#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Classes/Courses/LMCourseScheduleModel.h"
#include "app/Classes/Courses/LMTeacher.h"
#include "app/kit/WObject.h"

// The "data" of a course detail reply. Times are milliseconds since 1970; coursePeriod is hours.
// coursestatus: 1 sign-up open, 2 sign-up ended, 4 expired; any other value is none of them.
// The teachers are made first, so every schedule tab sees them.
//   auto course = WObject::create<LMCourseDetailModel>(reply["data"]);
class LMCourseDetailModel : public WObject {
public:
    std::string categoryId;
    std::string categoryName;
    std::string courseImgUrl;
    std::string courseAppImage;
    std::string courseIntroduction;
    std::string courseIntroductionUrl;
    std::string courseOriginalPrice;
    int64_t coursePeriod = 0;
    std::string courseSalePrice;
    std::string courseTime;
    std::string courseTitle;
    int coursestatus = 0;
    std::string expireDate;
    int isBuy = 0;
    double registrationDeadline = 0;
    std::vector<std::shared_ptr<LMTeacher>> teacherList;
    std::string userNum;
    std::vector<std::shared_ptr<LMCourseScheduleModel>> schedule;

    bool autoSetValues() const { return true; }
    void updateWithDictionary(const core::Json& dictionary) override;

protected:
    void mapFields(WMapper& m) override;

private:
    // As received: a member of the wrong type leaves an empty list, not an empty course.
    core::Json m_rawTeacherList;
    core::Json m_rawSchedule;
};
