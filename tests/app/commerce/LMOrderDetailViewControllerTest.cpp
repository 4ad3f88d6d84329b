/*
 * Tests the order detail screen. Each test stubs the detail endpoint with an order's JSON, opens
 * the screen by route with an orderId, and checks the LMOrderDetailCell's labels, frames and
 * height. The fixture's helpers share the fake server and ui of the OrderScreenTest base.
 * openDetail must install the reply before opening, because the screen fetches as it opens.
 * pullDown reloads by gesture and proves that exactly one new request went out, and lines turns a
 * summary label into its lines for comparison.
 */
#include <cstdlib>
#include <ctime>

#include "app/commerce/LMExpressInfoViewController.h"
#include "app/commerce/LMOrderDetailCell.h"
#include "app/commerce/LMOrderDetailViewController.h"
#include "demo/DemoOrders.h"
#include "demo/DemoPlatform.h"
#include "platform/core/DateFormatter.h"
#include "platform/ui/TableView.h"
#include "testing/OrderScreenTestSupport.h"
#include "testing/OrderTestSupport.h"

namespace {

using ordertest::orderJson;
using ordertest::Reply;

const char* const kDetail = "/course/app/order/detail.json";

class LMOrderDetailViewControllerTest : public ordertest::OrderScreenTest {
protected:
    std::shared_ptr<LMOrderDetailViewController> openDetail(const core::Json& order, const std::string& id = "2026121320150018")
    {
        // The reply has to be in place before open, since the screen's first fetch happens while
        // it opens. The body wraps the order under "data" with a null "error", which is the shape
        // a successful load takes.
        server.reply("GET", "course", kDetail, Reply::json({{"data", order}, {"error", nullptr}}));
        // The default id is a 16-digit number, so a screen that narrowed it to an integer would
        // send a different id.
        return open<LMOrderDetailViewController>("lm://order_detail", {{"orderId", id}});
    }
    std::shared_ptr<LMOrderDetailCell> cell() const { return ui.find<LMOrderDetailCell>(); }
    // Pulls the list down from its top and lets go, as a learner reloads it.
    void pullDown()
    {
        // The count is taken before the drag, so the check on the last line shows that this pull
        // alone caused one more fetch.
        const size_t asked = requestCount(kDetail);
        // Drags 300 points downward, from y 150 to 450, in 20 steps. Frames are played on both
        // sides of settle so that the release animation finishes and the reply is applied before
        // counting.
        ASSERT_TRUE(ui.drag({187, 150}, {187, 450}, 20));
        ui.playFramesUntilIdle();
        settle();
        ui.playFramesUntilIdle();
        ASSERT_EQ(requestCount(kDetail), asked + 1);
    }
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        // Only text followed by a newline becomes a line, and a tail without one is dropped:
        // "a\nb\n" gives {"a","b"}, while "a\nb" gives only {"a"}.
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        return out;
    }
};

} // namespace

TEST_F(LMOrderDetailViewControllerTest, APaidOrderWithParcelsShowsThemAboveTheSummary)
{
    core::Json order = orderJson("2026121320150018", 11, 1299, 2, true);
    order["couponDescription"] = "新用户立减100元";
    auto screen = openDetail(order);
    // The id must arrive as the full 16-digit string.
    EXPECT_EQ(lastRequest(kDetail).param("id"), "2026121320150018") << "the whole number, not cut to 32 bits";
    auto row = cell();
    ASSERT_TRUE(row);
    // 730 is the same height LMOrderItemTest expects for a detail row with one course and parcels.
    EXPECT_EQ(row->bounds().height(), 730);
    EXPECT_EQ(row->middleLine()->frame(), (ui::Rect{0, 285, 375, 10}));
    // Each parcel line, the last one included, ends with a newline.
    EXPECT_EQ(row->expressLabel()->attributedText().string(), "包裹1 顺丰速运 SF101\n包裹2 顺丰速运 SF102\n");
    EXPECT_EQ(row->nameLabel()->text(), "林小墨");
    EXPECT_EQ(row->addressLabel()->text(), "世纪大道100号");
    EXPECT_EQ(row->priceLabel()->text(), "¥1299.00");

    // Uses the screen's own pattern, so the expected times follow the device zone. The two
    // timestamps are seconds 300 apart, so payment reads five minutes after the order.
    const core::DateFormatter format("yyyy/MM/dd HH:mm");
    const auto summary = lines(row->orderInfoLabel()->attributedText().string());
    EXPECT_EQ(summary, (std::vector<std::string>{"订单编号：2026121320150018", "订单状态：支付成功", "使用优惠：新用户立减100元", "支付方式：微信",
                                                 "下单时间：" + format.stringFromDate(1765600000), "支付时间：" + format.stringFromDate(1765600300)}));
    screenshot("order_detail");

    // The parcel lines open tracking with the order's parcels.
    ui.tap(row->expressControl());
    // Frames are played so that the tracking screen's push completes before top() is read. The
    // cast yields null if anything else is on top.
    ui.playFramesUntilIdle();
    auto parcels = std::dynamic_pointer_cast<LMExpressInfoViewController>(top());
    ASSERT_TRUE(parcels);
    std::vector<std::string> parcelLines;
    // Keeps only labels whose text starts with 包裹. Unlike the detail cell's text, each of these
    // holds a single parcel with no trailing newline.
    for (const auto& label : lmtest::viewsIn<ui::Label>(parcels->view()))
        if (label->attributedText().string().starts_with("包裹"))
            parcelLines.push_back(label->attributedText().string());
    EXPECT_EQ(parcelLines, (std::vector<std::string>{"包裹1 顺丰速运 SF101", "包裹2 顺丰速运 SF102"}));
}

TEST_F(LMOrderDetailViewControllerTest, AnUnpaidOrderWithoutCouponOrPaymentReadsNone)
{
    // Status 10 reads 未支付, and pay method 9 has no text, the same way payMethodText returns "" for
    // 4 and -1.
    core::Json order = orderJson("7", 10);
    order["payMethod"] = 9;
    auto screen = openDetail(order, "7");
    auto row = cell();
    ASSERT_TRUE(row);
    // 494 is the detail height for a single course with neither parcels nor an address.
    EXPECT_EQ(row->bounds().height(), 494);
    EXPECT_TRUE(row->nameLabel()->isHidden());
    EXPECT_TRUE(row->expressLabel()->isHidden());
    const auto summary = lines(row->orderInfoLabel()->attributedText().string());
    // With no method name there are five lines instead of six, and the indexes below shift to
    // match.
    ASSERT_EQ(summary.size(), 5u) << "a method without a name leaves its line out";
    EXPECT_EQ(summary[1], "订单状态：未支付");
    EXPECT_EQ(summary[2], "使用优惠：无");
    EXPECT_TRUE(summary[3].starts_with("下单时间：")) << summary[3];
    EXPECT_EQ(summary[4], "支付时间：无");
}

// The demo's orders paid with study coins: the number made from the order's own minute, and no
// blank payment line.
TEST_F(LMOrderDetailViewControllerTest, TheDemosCoinPaidOrdersReadTheirNumberAndTimesWithoutABlankMethod)
{
    // The demo places its orders in the machine's zone; the screens show the device's.
    const std::string zone = core::DateFormatter::defaultTimeZone();
    // The current TZ is saved together with whether it was set at all, so it can be restored
    // exactly afterwards.
    const char* old = std::getenv("TZ");
    const std::string was = old ? old : "";
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
    // The demo builds its orders while TZ is the formatter's zone, so the order times and the ids
    // formed from them agree with what the screen formats.
    lmdemo::DemoOrders demo;
    demo.load(lmdemo::DemoPlatform::defaultDataDir());
    // Restores or unsets TZ before anything else runs, and tzset makes the C library pick up each
    // change.
    if (old)
        ::setenv("TZ", was.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    int seen = 0;
    for (const auto& order : demo.orders()) {
        // Only paid orders (status 11) using the demo's coin method are checked.
        if (core::asInt(order["payMethod"]) != lmdemo::DemoOrders::kPaidWithCoins || core::asInt(order["status"]) != 11)
            continue;
        const std::string id = core::asText(order["orderId"]);
        SCOPED_TRACE(id);
        auto screen = openDetail(order, id);
        ASSERT_TRUE(screen);
        auto row = ui.find<LMOrderDetailCell>(screen->view());
        ASSERT_TRUE(row);
        const auto summary = lines(row->orderInfoLabel()->attributedText().string());
        for (const auto& line : summary)
            EXPECT_FALSE(line.starts_with("支付方式")) << line;
        ASSERT_EQ(summary.size(), 5u);
        // orderTime is in milliseconds and the formatter takes seconds, hence the division by
        // 1000. The id must begin with the placement time down to the minute.
        const std::string placed = core::DateFormatter("yyyyMMddHHmm").stringFromDate(core::asDouble(order["orderTime"]) / 1000);
        EXPECT_EQ(summary[0], "订单编号：" + id);
        EXPECT_TRUE(id.starts_with(placed)) << placed;
        EXPECT_EQ(summary[3], "下单时间：" + core::DateFormatter("yyyy/MM/dd HH:mm").stringFromDate(core::asDouble(order["orderTime"]) / 1000));
        if (seen++ == 0)
            screenshot("order_detail_coins");
    }
    // The demo data holds exactly two such orders, so a change in the data shows up here.
    EXPECT_EQ(seen, 2);
}

TEST_F(LMOrderDetailViewControllerTest, ARefusedOrFailedLoadKeepsTheOrderShownAndSaysSo)
{
    // Starts from a loaded order priced 99, so each failure below can be checked against a price
    // that was already shown.
    auto screen = openDetail(orderJson("7", 11, 99, 1, true), "7");
    ASSERT_TRUE(cell());
    EXPECT_EQ(cell()->priceLabel()->text(), "¥99.00");
    // The summary's subview count is recorded as a baseline for the reload checks at the end.
    const size_t summaryViews = cell()->wapperView()->subviews().size();
    struct Case {
        Reply reply;
        const char* hint;
    };
    // An error text with null data shows that text, an empty object shows a generic failure, and a
    // plain-text HTTP 500 shows the network hint.
    for (const auto& c : {Case{Reply::json({{"data", nullptr}, {"error", "订单不存在"}}), "订单不存在"}, Case{Reply::json(core::Json::object()), "订单信息获取失败"},
                          Case{Reply::text("down", "text/plain", 500), "网络请求失败，请检查网络"}}) {
        server.reply("GET", "course", kDetail, c.reply);
        screen->hideLoading(false);
        pullDown();
        EXPECT_EQ(hint(*screen), c.hint);
        ASSERT_TRUE(cell());
        // The price stays at 99 after every failure, so a failed load never clears the order
        // already shown.
        EXPECT_EQ(cell()->priceLabel()->text(), "¥99.00");
    }

    // Showing again replaces the summary rather than piling it up.
    server.reply("GET", "course", kDetail, Reply::json({{"data", orderJson("7", 11, 199, 1, true)}}));
    screen->hideLoading(false);
    pullDown();
    EXPECT_EQ(cell()->priceLabel()->text(), "¥199.00");
    // After both the reload and a re-set of the same item, the subview count equals the baseline,
    // so the summary views are replaced and not added again.
    EXPECT_EQ(cell()->wapperView()->subviews().size(), summaryViews);
    cell()->setTableViewCellItem(cell()->tableViewCellItem());
    EXPECT_EQ(cell()->wapperView()->subviews().size(), summaryViews);
}
