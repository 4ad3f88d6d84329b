#include "app/Classes/Courses/LMTeacher.h"

void LMTeacher::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("detailUrl", detailUrl)("name", name)("imgUrl", imgUrl)("encourage", encourage)("teacherId", teacherId);
}

void LMTeacher::updateWithDictionary(const core::Json& dictionary)
{
    WObject::updateWithDictionary(dictionary);
    // Only "description" counts, also when the reply carries a "desc" of its own.
    desc = core::asText(core::at(dictionary, "description"));
}
