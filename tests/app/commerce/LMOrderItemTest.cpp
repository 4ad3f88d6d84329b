/*
 * Tests how LMOrderItem maps an order's JSON into its records, how it picks a row height and cell
 * class from its style and contents, and how it names statuses and payment methods. It also tests
 * that LMMyOrdersModel maps a page of orders. single() and package(n) build the two item shapes:
 * one course with its fields on the item itself, or a package with a courses array. Each test in
 * the Fresh fixture builds its objects directly from JSON, with no server.
 */
#include "app/commerce/LMMyOrdersModel.h"
#include "app/commerce/LMOrderItem.h"
#include "platform/ui/TableView.h"
#include "testing/Fresh.h"

namespace {

using Json = core::Json;

// The single item names its image "courseImage", while package courses use "courseImg"; both end
// up in the course's courseImg field.
Json single() { return {{"courseTitle", "雅思7分冲刺"}, {"courseImage", "https://img/1.png"}, {"coursePeriod", 3}}; }

// Course ids run from "100" to "100+n-1" and titles are 课0, 课1 and so on. With n = 0 the courses
// array is present but empty.
Json package(size_t n)
{
    Json courses = Json::array();
    for (size_t i = 0; i < n; ++i)
        courses.push_back({{"courseId", std::to_string(100 + i)}, {"courseTitle", "课" + std::to_string(i)}, {"courseImg", "https://img/p.png"}});
    return {{"packageTitle", "雅思全程班"}, {"courses", courses}};
}

class LMOrderItemTest : public lmtest::Fresh {};

} // namespace

TEST_F(LMOrderItemTest, AnOrderFillsItsRecordsAndASingleCourseTakesTheOrdersItemId)
{
    // itemId sits at the order's top level, not inside the item.
    const Json json = {
        {"itemId", "1024"},
        {"itemType", 1},
        {"orderId", "2026121400000000123"},
        {"orderTime", 1765700000000.0},
        {"payMethod", 3},
        {"payPrice", 29.9},
        {"status", 11},
        {"expressage", true},
        {"couponDescription", "满100减10"},
        {"mobile", "13800138000"},
        {"item", single()},
        {"address", {{"id", "7"}, {"default", true}, {"name", "李雷"}, {"mobile", "13800138000"}, {"address", "中关村大街1号"}}},
        {"expressInfo", {{{"logisticId", "SF1001"}, {"company", "顺丰"}, {"sendTime", 1765800000000.0}}, {{"logisticId", "YT2002"}}}},
    };
    auto order = WObject::create<LMOrderItem>(json);
    EXPECT_EQ(order->orderId, "2026121400000000123");
    EXPECT_EQ(order->status, LMOrderItem::StatusPaid);
    EXPECT_DOUBLE_EQ(order->payPrice, 29.9);
    EXPECT_EQ(order->couponDescription, "满100减10");
    ASSERT_TRUE(order->item);
    EXPECT_FALSE(order->item->isPackage);
    // A single-course item takes the order's itemId "1024" as its courseId, while the one course
    // built from it gets none.
    EXPECT_EQ(order->item->courseId, "1024");
    ASSERT_EQ(order->item->courses.size(), 1u);
    EXPECT_EQ(order->item->courses[0]->courseTitle, "雅思7分冲刺");
    EXPECT_EQ(order->item->courses[0]->courseImg, "https://img/1.png");
    EXPECT_EQ(order->item->courses[0]->coursePeriod, 3);
    EXPECT_EQ(order->item->courses[0]->courseId, "") << "the one course made from the item has no id";
    ASSERT_TRUE(order->address);
    EXPECT_EQ(order->address->id, "7");
    EXPECT_TRUE(order->address->isDefault);
    EXPECT_EQ(order->address->name, "李雷");
    // The second parcel has only a logisticId, so the missing fields are tolerated.
    ASSERT_EQ(order->expressInfo.size(), 2u);
    EXPECT_EQ(order->expressInfo[0]->company, "顺丰");
    // sendTime is stored as given, in milliseconds.
    EXPECT_DOUBLE_EQ(order->expressInfo[0]->sendTime, 1765800000000.0);
    EXPECT_EQ(order->expressInfo[1]->logisticId, "YT2002");

    // A package keeps its courses' own ids and no item-level id.
    Json packaged = json;
    // The copy still carries itemId "1024", yet the package ignores it, as the empty courseId
    // shows.
    packaged["item"] = package(2);
    order = WObject::create<LMOrderItem>(packaged);
    ASSERT_TRUE(order->item->isPackage);
    EXPECT_EQ(order->item->courseId, "");
    ASSERT_EQ(order->item->courses.size(), 2u);
    EXPECT_EQ(order->item->courses[1]->courseId, "101");
    EXPECT_EQ(order->item->courses[1]->courseTitle, "课1");
}

TEST_F(LMOrderItemTest, RowHeightsFollowStyleCoursesParcelsAndAddress)
{
    struct Case {
        const char* name;
        Json item;  // null: no "item" at all
        uint64_t style;
        bool expressage, address;
        double height;
    };
    // The detail rows for one course differ only by parcels and address: 494 with neither, 676
    // with an address only, and 730 with parcels whether or not an address is given. A list row
    // with no item measures 243, the same as a single course.
    const Case cases[] = {
        {"list single", single(), LMOrderItem::ListStyle, false, false, 243},
        {"list package of 3", package(3), LMOrderItem::ListStyle, true, true, 496},
        {"list empty package", package(0), LMOrderItem::ListStyle, false, false, 196},
        {"list without item", nullptr, LMOrderItem::ListStyle, false, false, 243},
        {"detail single, parcels", single(), LMOrderItem::DetailStyle, true, true, 730},
        {"detail single, parcels, no address", single(), LMOrderItem::DetailStyle, true, false, 730},
        {"detail single, address only", single(), LMOrderItem::DetailStyle, false, true, 676},
        {"detail single, neither", single(), LMOrderItem::DetailStyle, false, false, 494},
        {"detail package of 2, parcels", package(2), LMOrderItem::DetailStyle, true, true, 903},
        {"detail empty package, neither", package(0), LMOrderItem::DetailStyle, false, false, 467},
    };
    // One table serves every case, so the heights depend only on each order.
    ui::TableView table;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json json = {{"orderId", "1"}, {"expressage", c.expressage}};
        if (!c.item.is_null())
            json["item"] = c.item;
        // Only a name is needed for an address to count.
        if (c.address)
            json["address"] = {{"name", "李雷"}};
        auto order = WObject::create<LMOrderItem>(json);
        order->cellStyle = c.style;
        EXPECT_DOUBLE_EQ(order->heightForTableView(table), c.height);
        // The cell class follows the style alone: detail style gives LMOrderDetailCell, and
        // anything else gives LMMyOrderCell.
        EXPECT_EQ(order->cellClass(), c.style == LMOrderItem::DetailStyle ? "LMOrderDetailCell" : "LMMyOrderCell");
    }
}

TEST_F(LMOrderItemTest, StatusAndPayMethodTexts)
{
    EXPECT_EQ(LMOrderItem::statusText(10), "未支付");
    EXPECT_EQ(LMOrderItem::statusText(11), "支付成功");
    EXPECT_EQ(LMOrderItem::statusText(12), "已取消");
    EXPECT_EQ(LMOrderItem::statusText(0), "已失效");
    // An unknown status gives an empty string, not a placeholder.
    EXPECT_EQ(LMOrderItem::statusText(13), "");
    EXPECT_EQ(LMOrderItem::payMethodText(0), "支付宝");
    EXPECT_EQ(LMOrderItem::payMethodText(3), "微信");
    // Only codes 0 and 3 are named here; out-of-range codes on either side give "".
    EXPECT_EQ(LMOrderItem::payMethodText(4), "");
    EXPECT_EQ(LMOrderItem::payMethodText(-1), "");
}

TEST_F(LMOrderItemTest, TheOrdersPageMapsEachOrder)
{
    // The first order's item takes courseId "9" from its itemId, and the second order has no item
    // at all.
    auto page = WObject::create<LMMyOrdersModel>(
        {{"status", true}, {"data", {{{"orderId", "1"}, {"item", single()}, {"itemId", "9"}}, {{"orderId", "2"}}}}});
    EXPECT_TRUE(page->status);
    ASSERT_TRUE(page->data);
    ASSERT_EQ(page->data->size(), 2u);
    EXPECT_EQ((*page->data)[0]->item->courseId, "9");
    EXPECT_EQ((*page->data)[1]->orderId, "2");
    // A page with status false and no data leaves data null, not an empty list.
    EXPECT_FALSE(WObject::create<LMMyOrdersModel>({{"status", false}})->data);
}
