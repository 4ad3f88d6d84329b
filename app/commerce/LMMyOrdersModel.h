#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/commerce/LMOrderItem.h"
#include "app/kit/WObject.h"

// One page of the my-orders reply as a record. The list screen reads its reply directly.
//   auto page = WObject::create<LMMyOrdersModel>(reply);
class LMMyOrdersModel : public WObject {
public:
    // Nullopt when the reply had no "data" array.
    std::optional<std::vector<std::shared_ptr<LMOrderItem>>> data;
    bool status = false;

    void updateWithDictionary(const core::Json& dictionary) override;

protected:
    void mapFields(WMapper& m) override;

private:
    core::Json m_dataJson;
};
