#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/kit/WObject.h"

// A course's teachers' names in order, shared by every row that carries them.
using LMTeacherNames = std::shared_ptr<const std::vector<std::string>>;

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
