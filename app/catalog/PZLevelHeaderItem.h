#pragma once

#include <string>

#include "app/kit/WObject.h"

// One banner of the discover reply.
class PZLevelHeaderItem : public WObject {
public:
    std::string image;
    std::string url;
    std::string courseId;
    std::string type; // "0" web page, "1" course

protected:
    void mapFields(WMapper& m) override { m("image", image)("url", url)("courseId", courseId)("type", type); }
};
