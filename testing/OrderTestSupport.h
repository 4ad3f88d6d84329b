#pragma once

// Orders as the course API sends them, for the order screens' tests.

#include <string>

#include "platform/core/Json.h"

namespace ordertest {

// A single-course order of the given state; parcels and an address only when asked for.
inline core::Json orderJson(const std::string& id, int status, double price = 399, int parcels = 0, bool address = false)
{
    core::Json order = {{"orderId", id},
                        {"itemId", "1027"},
                        {"item", {{"courseTitle", "留学文书写作指导"}, {"courseImage", ""}, {"coursePeriod", 24}}},
                        {"orderTime", 1765600000000.0},
                        {"payMethod", 3},
                        {"payTime", 1765600300000.0},
                        {"payPrice", price},
                        {"status", status},
                        {"expressage", parcels > 0}};
    if (parcels > 0) {
        order["expressInfo"] = core::Json::array();
        for (int i = 1; i <= parcels; ++i)
            order["expressInfo"].push_back({{"logisticId", "SF10" + std::to_string(i)}, {"company", "顺丰速运"}, {"sendTime", 1765600000000.0}});
    }
    if (address)
        order["address"] = {{"name", "林小墨"}, {"mobile", "13912345678"}, {"address", "世纪大道100号"}, {"id", "302"}};
    return order;
}

// A package of n courses.
inline core::Json packageJson(const std::string& id, int courses, int parcels = 0)
{
    core::Json order = orderJson(id, 11, 999, parcels);
    order["item"] = {{"packageTitle", "全程套餐"}, {"courses", core::Json::array()}};
    for (int i = 0; i < courses; ++i)
        order["item"]["courses"].push_back({{"courseId", std::to_string(1024 + i)}, {"courseTitle", "课程" + std::to_string(i)}, {"courseImg", ""}});
    return order;
}

} // namespace ordertest
