#include "app/commerce/LMMyOrdersModel.h"

// Maps "data" and "status" from a reply, then converts the kept "data" JSON into order records
// after the base update.
void LMMyOrdersModel::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("data", m_dataJson)("status", status);
}

void LMMyOrdersModel::updateWithDictionary(const core::Json& dictionary)
{
    WObject::updateWithDictionary(dictionary);
    data = arrayWithDicionaryArray<LMOrderItem>(m_dataJson);
}
