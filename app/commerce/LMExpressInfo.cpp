/*
 * Maps the parcel's JSON keys onto its fields.
 */
#include "app/commerce/LMExpressInfo.h"

void LMExpressInfo::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("logisticId", logisticId)("item", item)("company", company)("sendTime", sendTime);
}
