/*
 * Maps an order's JSON onto its fields, runs the post-fill of the nested records, and gives the
 * order row its cell class and height. mapFields fills the flat fields and keeps "expressInfo" as
 * raw JSON. updateWithDictionary then builds the parcels from that JSON and copies the item id
 * into a single course. rowHeight reads the style, item and parcel flag that exist by then.
 */
#include "app/commerce/LMOrderItem.h"
#include "platform/core/Assert.h"

void LMOrderItem::mapFields(WMapper& m)
{
    WTableViewCellItem::mapFields(m);
    m("itemId", itemId)("itemType", itemType)("item", item)("mobile", mobile)("orderId", orderId)("orderTime", orderTime);
    m("orderType", orderType)("codeDescription", codeDescription)("couponCode", couponCode)("couponDescription", couponDescription);
    m("couponId", couponId)("payMethod", payMethod)("payTime", payTime)("payPrice", payPrice)("salePrice", salePrice);
    m("status", status)("userId", userId)("expireTime", expireTime)("expressage", expressage)("expressInfo", m_expressInfoJson);
    m("address", address);
}

std::string LMOrderItem::statusText(int status)
{
    switch (status) {
    case StatusUnpaid:
        return "未支付";
    case StatusPaid:
        return "支付成功";
    case StatusCancelled:
        return "已取消";
    case StatusInvalid:
        return "已失效";
    default:
        return {};
    }
}

std::string LMOrderItem::payMethodText(int payMethod)
{
    static const char* const texts[] = {"支付宝", "借记卡", "信用卡", "微信"};
    // Index 0 to 3 picks a text, e.g. 3 gives "微信", while 4 or -1 gives empty.
    return payMethod >= 0 && payMethod < 4 ? texts[payMethod] : std::string();
}

void LMOrderItem::updateWithDictionary(const core::Json& dictionary)
{
    LM_ASSERT_MAIN();
    WTableViewCellItem::updateWithDictionary(dictionary);
    // The mapper fills nested records alone; their own post-fill runs from here.
    if (address)
        address->updateWithDictionary(dictionary);
    if (item)
        item->updateWithDictionary(dictionary);
    // Cleared first, so a refill whose "expressInfo" is not a parcel array keeps no parcels from
    // an earlier fill.
    expressInfo.clear();
    if (auto parcels = arrayWithDicionaryArray<LMExpressInfo>(m_expressInfoJson))
        expressInfo = std::move(*parcels);
    // This runs after the item's own post-fill, because that post-fill is what sets isPackage.
    if (item && !item->isPackage)
        item->courseId = itemId;
}

std::string LMOrderItem::cellClass() const { return cellStyle == DetailStyle ? "LMOrderDetailCell" : "LMMyOrderCell"; }

double LMOrderItem::heightForTableView(ui::TableView&) { return rowHeight(); }

double LMOrderItem::rowHeight() const
{
    LM_ASSERT_MAIN();
    // These follow the card and detail layouts and change with them.
    const bool package = item && item->isPackage;
    // Worked numbers: a detail package of 2 courses is 703 + 200 = 903; without parcels it is 849;
    // with no address either it is 667. A list package of 3 courses is 496, and a list single
    // course is 243.
    const double n = item ? double(item->courses.size()) : 0;
    if (cellStyle != DetailStyle)
        return package ? 196 + 100 * n : 243;
    double height = package ? 703 + 100 * n : 730;
    if (!expressage) {
        height -= 54;
        // The address block is dropped only together with the parcel block, so an order with
        // parcels keeps the full height even without an address.
        if (!address)
            height -= 182;
    }
    return height;
}
