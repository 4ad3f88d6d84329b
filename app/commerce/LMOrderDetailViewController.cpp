/*
 * Loads one order's detail and shows it as the list's single row. The navigator gives the order id
 * when the screen is created, and loading the view starts a pull. The pull's reply becomes a
 * detail-style order item that replaces the list, but only when it holds a data object and no
 * error. A failed or refused reply leaves the row already shown in place and shows a hint.
 */
#include "app/commerce/LMOrderDetailViewController.h"

#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMOrderDetailViewController);

void LMOrderDetailViewController::initWithNavigatorURL(const std::string& url, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    // A missing "orderId" gives an empty id, and that empty id is still sent with the request.
    m_orderId = RouteQuery::text(query, "orderId").value_or("");
}

void LMOrderDetailViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    tableView()->setBackgroundColor(WColorWithGray(240));
    tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // Starts the first load at once, because the pull handler is the only place that fetches the
    // order.
    prlmWrapper()->triggerPullToRefresh();
}

void LMOrderDetailViewController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper&)
{
    LM_ASSERT_MAIN();
    auto weak = weakSelf<LMOrderDetailViewController>();
    LMHTTPManager::courseManager()->GET("order/detail.json", {{"id", m_orderId}},
                                        core::guarded(weak, [this](auto&, const std::optional<core::Json>& reply, auto&) {
                                            // Ends the refresh first, so every outcome below,
                                            // including each early return, stops the pull
                                            // indicator.
                                            prlmWrapper()->didFinishRefreshing();
                                            if (!reply) {
                                                showHint("网络请求失败，请检查网络", 1);
                                                return;
                                            }
                                            const core::Json& data = core::at(*reply, "data");
                                            const std::string error = core::asText(core::at(*reply, "error"));
                                            // A refusal would otherwise replace the order with an empty one.
                                            if (!data.is_object() || !error.empty()) {
                                                showHint(error.empty() ? "订单信息获取失败" : error, 1);
                                                return;
                                            }
                                            // The style is set before setOneDItems, so cellClass
                                            // picks LMOrderDetailCell and rowHeight uses the
                                            // detail formula; the new item replaces both
                                            // m_detailItem and the list's only row.
                                            m_detailItem = WObject::create<LMOrderItem>(data);
                                            m_detailItem->cellStyle = LMOrderItem::DetailStyle;
                                            setOneDItems(Items{m_detailItem});
                                        }));
}
