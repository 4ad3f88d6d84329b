#pragma once

#include <string>

#include "app/kit/WObject.h"

// One parcel of an order: its tracking number, carrier and hand-over time.
//   auto parcel = WObject::create<LMExpressInfo>(order["expressInfo"][0]);
class LMExpressInfo : public WObject {
public:
    std::string logisticId;
    std::string item;
    // The carrier as the tracking service names it.
    std::string company;
    // Milliseconds since 1970.
    double sendTime = 0;

protected:
    void mapFields(WMapper& m) override;
};
