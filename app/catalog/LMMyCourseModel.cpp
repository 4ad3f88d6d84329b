#include "app/catalog/LMMyCourseModel.h"

void LMMyCourseModel::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("unvalidNum", unvalidNum);
}

void LMMyCourseModel::updateWithDictionary(const core::Json& dictionary)
{
    WObject::updateWithDictionary(dictionary);
    // Each element becomes a course through the full fill, so a malformed one is an empty course
    // rather than a gap.
    auto courses = [&](const char* key) {
        return arrayWithDicionaryArray<LMMyCourseItem>(core::at(dictionary, key)).value_or(std::vector<std::shared_ptr<LMMyCourseItem>>{});
    };
    startCourses = courses("startCourses");
    unstartCourses = courses("unstartCourses");
}
