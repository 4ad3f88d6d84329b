#pragma once

#include <memory>
#include <vector>

#include "app/catalog/LMMyCourseItem.h"
#include "app/kit/WObject.h"

// The "data" of "mycourse.json": the learner's started courses, the courses not yet started and
// how many expired. A missing or malformed member gives an empty list (or 0).
//   auto model = WObject::create<LMMyCourseModel>(data);
class LMMyCourseModel : public WObject {
public:
    std::vector<std::shared_ptr<LMMyCourseItem>> startCourses;
    std::vector<std::shared_ptr<LMMyCourseItem>> unstartCourses;
    int unvalidNum = 0;

    void updateWithDictionary(const core::Json& dictionary) override;

protected:
    void mapFields(WMapper& m) override;
};
