#pragma once

#include <string>

#include "app/kit/WObject.h"

// One course zone of the discover reply: a tile opening a category list or a web page.
class LMTopicItem : public WObject {
public:
    std::string category; // the category id, a decimal number
    std::string image;
    std::string type; // "1" a category list, anything else a web page
    std::string url;

protected:
    void mapFields(WMapper& m) override { m("category", category)("image", image)("type", type)("url", url); }
};
