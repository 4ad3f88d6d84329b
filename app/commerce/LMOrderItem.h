#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/commerce/LMAddress.h"
#include "app/commerce/LMExpressInfo.h"
#include "app/commerce/LMOrderItemInfo.h"
#include "app/kit/WTableViewCellItem.h"

// One purchase order of the course platform, and at once the row that shows it: a card in the
// my-orders list (style 0) or the single long row of the order detail (style 1). The screen
// sets the style after building the record.
//   auto order = WObject::create<LMOrderItem>(reply["data"]);
//   order->cellStyle = LMOrderItem::DetailStyle;
// Main thread only.
class LMOrderItem : public WTableViewCellItem {
public:
    enum : uint64_t { ListStyle = 0, DetailStyle = 1 };
    // The states an order goes through.
    enum : int { StatusInvalid = 0, StatusUnpaid = 10, StatusPaid = 11, StatusCancelled = 12 };

    std::string itemId;
    int itemType = 0;
    std::shared_ptr<LMOrderItemInfo> item;
    int mobile = 0;
    // Decimal digits, too long for 32 bits: always kept as text.
    std::string orderId;
    // Milliseconds since 1970.
    double orderTime = 0;
    int orderType = 0;
    std::string codeDescription;
    std::string couponCode;
    // Empty: no coupon.
    std::string couponDescription;
    std::string couponId;
    int payMethod = 0;
    // Milliseconds since 1970; meaningful once paid.
    double payTime = 0;
    // Yuan.
    double payPrice = 0;
    double salePrice = 0;
    int status = 0;
    std::string userId;
    double expireTime = 0;
    // Whether the order has parcels; the rows show parcel views only then.
    bool expressage = false;
    std::vector<std::shared_ptr<LMExpressInfo>> expressInfo;
    std::shared_ptr<LMAddress> address;
    uint64_t cellStyle = ListStyle;

    // "未支付", "支付成功", "已取消" or "已失效"; empty for a status without a text.
    static std::string statusText(int status);
    // "支付宝", "借记卡", "信用卡" or "微信"; empty for another method.
    static std::string payMethodText(int payMethod);

    // Fills the nested records' derived fields and gives a single course the order's item id.
    void updateWithDictionary(const core::Json& dictionary) override;
    std::string cellClass() const override;
    // Computed on every call: the detail's height follows the parcels and the address.
    double heightForTableView(ui::TableView& tableView) override;
    // The height for the style and contents, without a table.
    double rowHeight() const;

protected:
    void mapFields(WMapper& m) override;

private:
    core::Json m_expressInfoJson;
};
