/*
 * Loads the order list page by page and shows it. viewDidLoad starts a pull-to-refresh, which
 * calls load(true), and load-more calls load(false). page turns each reply into card and spacer
 * rows, which replace or extend m_orders before going to the table. m_offset and the generation
 * counter keep pages in order and drop outdated replies. A first page without rows centres an
 * empty text over the table, and a card's "refresh" action starts a new pull-to-refresh.
 */
#include "app/commerce/LMMyOrderViewController.h"

#include "app/commerce/LMOrderItem.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Rows/LMTablePlaceHolderItem.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMMyOrderViewController);

namespace {
constexpr int kPageLength = 10;
}

void LMMyOrderViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    tableView()->setBackgroundColor(WColorWithGray(240));
    tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    prlmWrapper()->triggerPullToRefresh();
}

void LMMyOrderViewController::scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper&) { load(true); }

void LMMyOrderViewController::scrollView_didTriggerLoadMore(ui::ScrollView&, WPRLMWrapper&) { load(false); }

std::optional<WListTableViewController::Items> LMMyOrderViewController::page(const std::optional<core::Json>& reply)
{
    // A reply that is not an object with "status" counts as a network failure. A "data" that does
    // not map to orders yields an empty page instead.
    if (!reply || !reply->is_object() || !reply->contains("status"))
        return std::nullopt;
    Items rows;
    for (auto& order : WObject::arrayWithDicionaryArray<LMOrderItem>(core::at(*reply, "data")).value_or(std::vector<std::shared_ptr<LMOrderItem>>{})) {
        order->cellStyle = LMOrderItem::ListStyle;
        rows.push_back(order);
        // Each order is followed by an 11-point spacer, so rows hold two entries per order: 20
        // rows are 10 orders.
        rows.push_back(std::make_shared<LMTablePlaceHolderItem>(11));
    }
    return rows;
}

void LMMyOrderViewController::load(bool firstPage)
{
    // A new first page makes every page asked before it stale.
    const uint64_t generation = firstPage ? ++m_generation : m_generation;
    auto weak = weakSelf<LMMyOrderViewController>();
    LMHTTPManager::courseManager()->GET(
        "myOrder.json", {{"offset", firstPage ? 0 : m_offset}, {"length", kPageLength}},
        core::guarded(weak, [this, firstPage, generation](auto&, const std::optional<core::Json>& reply, auto&) {
            auto driver = prlmWrapper();
            // A stale load-more still ends its spinner but touches no rows. A stale first page
            // leaves the spinner to the newer refresh.
            if (generation != m_generation) {
                if (!firstPage)
                    driver->didFinishLoadMore();
                return;
            }
            auto rows = page(reply);
            if (!rows)
                showHint("网络请求失败，请检查网络", 1);
            if (rows) {
                const int count = int(rows->size() / 2);
                // A full page of 10 orders means more may follow, while 7 orders sets hasMore
                // false. The offset counts orders, not rows.
                driver->setHasMore(count >= kPageLength);
                if (firstPage) {
                    m_orders = std::move(*rows);
                    m_offset = count;
                } else {
                    m_orders.insert(m_orders.end(), rows->begin(), rows->end());
                    m_offset += count;
                }
                setOneDItems(m_orders);
                // Only a first page decides the empty text; a failed first page leaves the label
                // as it was.
                if (firstPage)
                    showEmptyLabel(m_orders.empty(), emptyText(*reply));
            }
            if (firstPage)
                driver->didFinishRefreshing();
            else
                driver->didFinishLoadMore();
        }));
}

std::string LMMyOrderViewController::emptyText(const core::Json& reply)
{
    // A list refused (signed out: "请先登录") says why in the site's words, not that there are
    // no orders.
    const std::string error = core::asText(core::at(reply, "error"));
    // A reply whose "status" reads true, or that has no "error" text, gets the generic text.
    return error.empty() || core::asBool(core::at(reply, "status")) ? "无订单信息" : error;
}

void LMMyOrderViewController::showEmptyLabel(bool show, const std::string& text)
{
    if (!show) {
        // Orders came after an empty list: the label would lie over them.
        if (m_emptyLabel)
            m_emptyLabel->removeFromSuperview();
        return;
    }
    if (!m_emptyLabel) {
        m_emptyLabel = std::make_shared<WLabel>();
        m_emptyLabel->setFont(WSystemFont(14));
        m_emptyLabel->setTextColor(WColorWithGray(102));
    }
    m_emptyLabel->setText(text);
    Sizes::w_sizeToFit(*m_emptyLabel);
    auto table = tableView();
    const ui::Rect b = table->bounds();
    // Centred on the table's bounds as they are at the time of the call.
    m_emptyLabel->setCenter({b.width() / 2, b.height() / 2});
    table->addSubview(m_emptyLabel);
}

void LMMyOrderViewController::didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView&,
                                              const std::optional<ui::IndexPath>&)
{
    LM_ASSERT_MAIN();
    if (auto order = std::dynamic_pointer_cast<LMOrderItem>(object))
        URLAction::openWithQuery("lm://order_detail", {{"orderId", order->orderId}}, true);
}

void LMMyOrderViewController::handleActionForCell(WTableViewCell&, const core::Value&, const std::string& info)
{
    LM_ASSERT_MAIN();
    if (info == "refresh")
        prlmWrapper()->triggerPullToRefresh();
}
