#pragma once

#include <string>

#include "app/kit/WObject.h"

// The delivery address carried inside an order. The reply names the flag "default"; the
// identifier stays in id.
//   auto address = WObject::create<LMAddress>(order["address"]);
class LMAddress : public WObject {
public:
    std::string address;
    std::string area;
    std::string city;
    bool isDefault = false;
    std::string id;
    std::string mobile;
    std::string name;
    std::string province;
    std::string zip;

protected:
    void mapFields(WMapper& m) override;
};
