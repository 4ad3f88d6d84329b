#pragma once

#include <string>

#include "app/kit/WObject.h"

// One teacher of a course detail reply. The reply names the description "description", which
// would shadow a model's own description; it lands in desc.
//   auto teacher = WObject::create<LMTeacher>(reply["teacherList"][0]);
class LMTeacher : public WObject {
public:
    std::string desc;
    std::string detailUrl;
    std::string name;
    std::string imgUrl;
    std::string encourage;
    std::string teacherId;

    bool autoSetValues() const { return true; }
    void updateWithDictionary(const core::Json& dictionary) override;

protected:
    void mapFields(WMapper& m) override;
};
