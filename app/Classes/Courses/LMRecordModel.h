#pragma once

#include <cstdint>
#include <string>

#include "app/kit/WObject.h"

// The downloadable recording of a lesson, as a lesson's "recordInfo" gives it. `name` is the key
// of a download everywhere (the table row, the file in the video folder, the manager's lookups).
// Ids are kept as text where the server may send either form. Every field is optional.
//   auto record = WObject::create<LMRecordModel>(lesson["recordInfo"]);
class LMRecordModel : public WObject {
public:
    int courseId = 0;
    std::string downloadUrl;
    double expireTime = 0;   // end of the viewing right, ms since 1970; 0 = never
    double lastModified = 0; // ms, carried and stored
    std::string lessonId;
    std::string md5;
    std::string name;
    int64_t size = 0; // bytes; wider than the server's int so a large file keeps its size

protected:
    void mapFields(WMapper& map) override;
};
