#pragma once

#include <string>

#include "app/kit/WObject.h"

// One course of a bought item: a package lists several, a single course is one made from the
// item's own fields.
//   auto course = WObject::create<LMCourseInfo>(item["courses"][0]);
class LMCourseInfo : public WObject {
public:
    std::string courseImg;
    int coursePeriod = 0;
    // Milliseconds since 1970.
    double courseStartTime = 0;
    double coursePrice = 0;
    std::string courseTitle;
    std::string courseId;

protected:
    void mapFields(WMapper& m) override;
};
