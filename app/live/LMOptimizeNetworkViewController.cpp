/*
 * Walks the learner through two picks and a lookup, then hands node addresses to the opener.
 * viewDidAppear builds the two title items and the two button items, and loadCarriers fills the
 * carrier buttons. A carrier tap, or a tap on the region title, fetches that carrier's regions and
 * swaps which button row shows in section 0. The selected flags on the two title items say which
 * step is open, and both title handlers read them. commitAction asks the live host for a view
 * name, and lookUpNodes asks the vendor for that view's nodes. Every request goes through send,
 * with its completion wrapped by core::guarded on the controller.
 */
#include "app/live/LMOptimizeNetworkViewController.h"

#include "app/Classes/Settings/LMSettings.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WTableSection.h"
#include "app/live/LMLiveSession.h"
#include "app/live/LMNetworkCells.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/Json.h"
#include "platform/net/Url.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMOptimizeNetworkViewController);

namespace {

// kCarrierFailed is also the hint when the region list cannot be fetched.
const char* const kCarrierFailed = "获取运营商列表失败";
const char* const kOptimizeFailed = "网络优化失败";

// The last value of an object, or null when it is none or empty.
const core::Json& lastValue(const core::Json& value)
{
    // A function-local static, so the reference handed back stays valid after the call returns.
    static const core::Json none;
    if (!value.is_object() || value.empty())
        return none;
    // The value of the object's last member, in the Json object's own member order.
    return value.back();
}

} // namespace

LMOptimizeNetworkViewController::LMOptimizeNetworkViewController() { setTitle("优化网络"); }

void LMOptimizeNetworkViewController::initWithNavigatorURL(const std::string&, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    m_complete = core::at(query, "complete").callback<void(bool, std::optional<std::vector<std::string>>, std::shared_ptr<ui::ViewController>)>();
    // Picks the channel host for both the vendor request and the reply key that is read back.
    m_isLive = core::at(query, "isLive").boolValue();
}

void LMOptimizeNetworkViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    m_commitButton = ui::Button::make(ui::ButtonType::Custom);
    m_commitButton->setTitle("确定", ui::ControlState::Normal);
    m_commitButton->titleLabel()->setFont(WSystemFont(16));
    m_commitButton->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_commitButton->sizeToFit();
    const auto weak = weakSelf<LMOptimizeNetworkViewController>();
    // The weak self lets the button's action, which uses this, be tied to the controller's
    // lifetime and not the button's.
    m_commitButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { commitAction(); }));
    navigationItem()->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(m_commitButton));
}

void LMOptimizeNetworkViewController::viewDidAppear(bool animated)
{
    WListTableViewController::viewDidAppear(animated);
    // Each appearance makes fresh items, so earlier picks are dropped and loadCarriers builds the
    // list anew. The carrier title starts out selected, so the carrier step is the open one.
    m_mobileTitleItem = std::make_shared<LMNetworkTitleCellItem>();
    m_mobileTitleItem->title.set("选择您当前的运营商");
    m_mobileTitleItem->selected.set(true);
    m_districtTitleItem = std::make_shared<LMNetworkTitleCellItem>();
    m_districtTitleItem->title.set("您所在的地区");
    m_mobileBtnItem = std::make_shared<LMNetworkBtnCellItem>();
    // Each button item keeps its title item, and the chosen carrier or region is later read from
    // that title item's selectedBtn.
    m_mobileBtnItem->titleItem = m_mobileTitleItem;
    m_districtBtnItem = std::make_shared<LMNetworkBtnCellItem>();
    m_districtBtnItem->titleItem = m_districtTitleItem;
    loadCarriers();
}

std::shared_ptr<net::HttpOperation> LMOptimizeNetworkViewController::send(const std::string& path, net::Completion completion)
{
    // No parameters at all: neither the common fields nor the live ones.
    return LMHTTPManager::liveManager()->send("GET", path, core::Json(), LMLiveSession::kRequestTimeout,
                                              core::guarded(selfAs<LMOptimizeNetworkViewController>(), std::move(completion)));
}

void LMOptimizeNetworkViewController::loadCarriers()
{
    showLoading(std::nullopt);
    send("/cdn/operators", [this](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
        // A transport error or a missing reply is parsed as an empty Json, so model->issucc
        // decides every failure in one place.
        const auto model = WObject::create<LMNetworkModel>(error || !reply ? core::Json() : *reply);
        if (!model->issucc) {
            fail(kCarrierFailed);
            return;
        }
        hideLoading(true);
        m_mobileBtnItem->btnTitles.set(model->value);
        m_mobileBtnItem->setNeedsRecaculateHeight();
        // The first layout is [carrier title, carrier buttons, region title]. Both title handlers
        // assume this order and count of three rows.
        setOneDItems(Items{m_mobileTitleItem, m_mobileBtnItem, m_districtTitleItem});
    });
}

void LMOptimizeNetworkViewController::didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                                                      const std::optional<ui::IndexPath>&)
{
    LM_ASSERT_MAIN();
    // Compared by pointer identity with the items built in viewDidAppear.
    if (object && object == m_mobileTitleItem)
        tapCarrierTitle(tableView);
    else if (object && object == m_districtTitleItem)
        tapRegionTitle(tableView);
}

void LMOptimizeNetworkViewController::handleActionForCell(WTableViewCell&, const core::Value& object, const std::string&)
{
    LM_ASSERT_MAIN();
    // A carrier chosen moves on to the regions at once.
    if (object.object<WTableViewCellItem>() == std::static_pointer_cast<WTableViewCellItem>(m_mobileBtnItem))
        tapRegionTitle(*tableView());
}

void LMOptimizeNetworkViewController::tapCarrierTitle(ui::TableView& tableView)
{
    auto section = oneDItems();
    // Does nothing before the list has loaded, or when the carrier step is already open.
    if (!section || m_mobileTitleItem->selected.get())
        return;
    m_mobileTitleItem->selected.set(true);
    m_districtTitleItem->selected.set(false);
    auto& rows = section->items;
    tableView.beginUpdates();
    // The rows are [carrier title, region title, region buttons]. Row 2 is removed in its own
    // update block, then the carrier buttons go in at row 1, giving [carrier title, carrier
    // buttons, region title]. Each model change comes before its table call so the row counts
    // agree.
    std::erase(rows, std::static_pointer_cast<WTableViewCellItem>(m_districtBtnItem));
    tableView.deleteRowsAtIndexPaths({{0, 2}}, ui::TableViewRowAnimation::Bottom);
    tableView.endUpdates();
    tableView.beginUpdates();
    rows.insert(rows.begin() + 1, m_mobileBtnItem);
    tableView.insertRowsAtIndexPaths({{0, 1}}, ui::TableViewRowAnimation::Top);
    tableView.endUpdates();
}

void LMOptimizeNetworkViewController::tapRegionTitle(ui::TableView&)
{
    const std::string carrier = m_mobileTitleItem->selectedBtn.get();
    // An empty selectedBtn means no carrier has been picked yet.
    if (carrier.empty()) {
        showHint("请选择运营商", 1);
        return;
    }
    if (m_districtTitleItem->selected.get())
        return;
    // The flags flip before the request, so a second region tap while it loads returns early.
    m_mobileTitleItem->selected.set(false);
    m_districtTitleItem->selected.set(true);
    showLoading(std::nullopt);
    send(provincesPath(carrier),
         [this](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
             const auto model = WObject::create<LMNetworkModel>(error || !reply ? core::Json() : *reply);
             auto section = oneDItems();
             if (!model->issucc || !section) {
                 // Still the carrier step: its title stays the open one, so both titles keep working.
                 m_mobileTitleItem->selected.set(true);
                 m_districtTitleItem->selected.set(false);
                 fail(kCarrierFailed);
                 return;
             }
             hideLoading(true);
             // The region titles are stored on the item even when the rows below are left unmoved.
             m_districtBtnItem->btnTitles.set(model->value);
             m_districtBtnItem->setNeedsRecaculateHeight();
             // The list may have moved on while the answer was on its way.
             auto& rows = section->items;
             const auto mobileAt = std::find(rows.begin(), rows.end(), std::static_pointer_cast<WTableViewCellItem>(m_mobileBtnItem));
             // Rows move only when the list is still [carrier title, carrier buttons, region
             // title].
             if (mobileAt == rows.end() || rows.size() != 3)
                 return;
             auto table = tableView();
             table->beginUpdates();
             // Appending at row 3 makes four rows. Removing the carrier buttons at row 1 then
             // leaves [carrier title, region title, region buttons].
             rows.push_back(m_districtBtnItem);
             table->insertRowsAtIndexPaths({{0, 3}}, ui::TableViewRowAnimation::Top);
             table->endUpdates();
             table->beginUpdates();
             std::erase(rows, std::static_pointer_cast<WTableViewCellItem>(m_mobileBtnItem));
             table->deleteRowsAtIndexPaths({{0, 1}}, ui::TableViewRowAnimation::Bottom);
             table->endUpdates();
         });
}

void LMOptimizeNetworkViewController::commitAction()
{
    LM_ASSERT_MAIN();
    // Empty strings when viewDidAppear has not yet built the items.
    const std::string region = m_districtTitleItem ? m_districtTitleItem->selectedBtn.get() : std::string();
    const std::string carrier = m_mobileTitleItem ? m_mobileTitleItem->selectedBtn.get() : std::string();
    // Returns false while a commit is in flight, so repeat taps on the bar button do nothing.
    if (!m_committing.begin(m_commitButton))
        return;
    showLoading(std::nullopt);
    send(viewNamePath(region, carrier),
         [this](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
             // isEmptyReply also covers a missing reply, so the dereference below has a value.
             if (error || LMLiveSession::isEmptyReply(reply)) {
                 commitFailed(kOptimizeFailed);
                 return;
             }
             const auto model = WObject::create<LMNetworkIPModel>(*reply);
             if (!model->issucc) {
                 // The host's own reason becomes the hint.
                 commitFailed(model->reason);
                 return;
             }
             // The host's value is the view name the vendor lookup is keyed by.
             lookUpNodes(model->value);
         });
}

std::string LMOptimizeNetworkViewController::provincesPath(const std::string& carrier)
{
    // The carrier is percent-encoded so it stays within one path segment.
    return "/cdn/provinces/" + net::percentEncode(carrier);
}

std::string LMOptimizeNetworkViewController::viewNamePath(const std::string& region, const std::string& carrier)
{
    return "cdn/viewname/" + net::percentEncode(region) + "/" + net::percentEncode(carrier);
}

std::string LMOptimizeNetworkViewController::channelHost(bool live)
{
    // Live mode reads livePullHost and recorded mode reads recordStreamHost from the settings.
    return LMSettings::shared().text(live ? "livePullHost" : "recordStreamHost");
}

std::optional<std::string> LMOptimizeNetworkViewController::vendorAddress(const std::string& viewName, bool live)
{
    // The vendor account goes nowhere in clear.
    const LMHostRoot root = LMSettings::shared().hostRoot("cdnServiceRoot");
    // When the root is empty or not https, the result is nullopt, and lookUpNodes then fails with
    // the optimize hint.
    if (root.empty() || root.scheme != "https")
        return std::nullopt;
    const auto& settings = LMSettings::shared();
    // Each value is percent-encoded so an '&' or '=' inside it cannot split the query.
    const std::string query = "u=" + net::percentEncode(settings.text("cdnAccount")) + "&p=" + net::percentEncode(settings.text("cdnPassword")) +
                              "&channel=" + net::percentEncode(channelHost(live)) + "&viewname=" + net::percentEncode(viewName);
    return root.url() + "/api/service-ip.action?" + query;
}

std::optional<std::vector<std::string>> LMOptimizeNetworkViewController::addressesFromReply(const core::Json& reply, const std::string& channel,
                                                                                           const std::string& viewName)
{
    // The part of viewName before its first '_', or the whole name when it has none. For example,
    // "east_cm" gives "east".
    const std::string first = viewName.substr(0, viewName.find('_'));
    // reply.channels[channel][viewName][first]. A missing key at any level ends as a non-string.
    const core::Json& named = core::at(core::at(core::at(core::at(reply, "channels"), channel), viewName), first);
    std::string text = named.is_string() ? named.get<std::string>() : std::string();
    if (text.empty()) {
        // The fallback takes the last member four levels down, whatever the keys are called. A
        // non-object at any level yields null, and so empty text.
        const core::Json& last = lastValue(lastValue(lastValue(lastValue(reply))));
        text = last.is_string() ? last.get<std::string>() : std::string();
    }
    if (text.empty())
        return std::nullopt;
    std::vector<std::string> parts;
    // Splits on ';' and keeps empty pieces. For example, "a;;b" gives {"a", "", "b"}, and a
    // trailing ';' adds a final "".
    for (size_t start = 0;;) {
        const size_t end = text.find(';', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

void LMOptimizeNetworkViewController::lookUpNodes(const std::string& viewName)
{
    const auto address = vendorAddress(viewName, m_isLive);
    if (!address) {
        commitFailed(kOptimizeFailed);
        return;
    }
    send(*address, [this, viewName](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
        if (error || LMLiveSession::isEmptyReply(reply)) {
            commitFailed(kOptimizeFailed);
            return;
        }
        // The overlay goes before parsing, so a parse failure after this point only shows its
        // hint.
        hideLoading(true);
        // Read under the channel that was asked for.
        const auto addresses = addressesFromReply(*reply, channelHost(m_isLive), viewName);
        if (!addresses) {
            commitFailed(kOptimizeFailed);
            return;
        }
        // Without an opener callback, the gate reopens and the screen stays.
        if (!m_complete) {
            m_committing.end();
            return;
        }
        // Left by its back button while the answer was on its way: that calls nothing.
        if (!Navigation::isOnTop(*this))
            return;
        m_complete(true, *addresses, selfAs<ui::ViewController>());
    });
}

void LMOptimizeNetworkViewController::commitFailed(const std::string& hint)
{
    // The gate reopens before the hint, so the bar button takes taps again.
    m_committing.end();
    fail(hint);
}
