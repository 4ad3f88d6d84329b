/*
 * Maps an order's address reply onto the fields, reading the flag from "default".
 */
#include "app/commerce/LMAddress.h"

void LMAddress::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("address", address)("area", area)("city", city)("isDefault", isDefault, "default")("id", id)("mobile", mobile)("name", name)(
        "province", province)("zip", zip);
}
