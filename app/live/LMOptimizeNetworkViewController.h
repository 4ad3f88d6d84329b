#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/LMRequestGate.h"
#include "app/kit/WListTableViewController.h"
#include "platform/net/HttpClient.h"

class LMNetworkBtnCellItem;
class LMNetworkTitleCellItem;

// The learner names the carrier and the region; the live host turns them into a CDN view and
// the CDN vendor's lookup answers the nodes serving that view for the live or recorded channel.
// The addresses go to the opener, which plays through the first.
//   URLAction::openWithQuery("lm://optimize_network", {{"isLive", true}, {"complete", std::function{done}}});
// The vendor account travels only over https and is never logged or shown. Main thread.
class LMOptimizeNetworkViewController : public WListTableViewController {
public:
    // The opener's callback: success, the node addresses, and this screen for closing.
    using Complete = std::function<void(bool success, std::optional<std::vector<std::string>> addresses,
                                        std::shared_ptr<ui::ViewController> screen)>;

    LMOptimizeNetworkViewController();
    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;

    bool autoGenerateBackBarButtonItem() const override { return true; }
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void didSelectObject(const std::shared_ptr<WTableViewCellItem>& object, ui::TableView& tableView,
                         const std::optional<ui::IndexPath>& indexPath) override;
    void handleActionForCell(WTableViewCell& cell, const core::Value& object, const std::string& info) override;

    // The node addresses of a vendor reply for channel and view name, nullopt when it names none.
    static std::optional<std::vector<std::string>> addressesFromReply(const core::Json& reply, const std::string& channel,
                                                                      const std::string& viewName);
    // The live host's paths of the region list and of the view name, every name one escaped segment.
    static std::string provincesPath(const std::string& carrier);
    static std::string viewNamePath(const std::string& region, const std::string& carrier);

private:
    // The "确定" button's action: the view name for carrier and region, then the vendor's nodes.
    void commitAction();
    // The CDN host of a mode: the channel asked for and the key its answer comes under.
    static std::string channelHost(bool live);
    // The vendor lookup's address for a view name, nullopt unless the vendor root is https.
    static std::optional<std::string> vendorAddress(const std::string& viewName, bool live);
    void loadCarriers();
    void tapCarrierTitle(ui::TableView& tableView);
    void tapRegionTitle(ui::TableView& tableView);
    void lookUpNodes(const std::string& viewName);
    void fail(const std::string& hint) { showHint(hint, 1); }
    // A failed commit: its hint, and "确定" takes taps again.
    void commitFailed(const std::string& hint);
    std::shared_ptr<net::HttpOperation> send(const std::string& path, net::Completion completion);

    bool m_isLive = false;
    Complete m_complete;
    std::shared_ptr<LMNetworkTitleCellItem> m_mobileTitleItem, m_districtTitleItem;
    std::shared_ptr<LMNetworkBtnCellItem> m_mobileBtnItem, m_districtBtnItem;
    std::shared_ptr<ui::Button> m_commitButton;
    // One lookup at a time: "确定" sits on the bar, outside the loading overlay. An answer handed
    // to the opener keeps it shut while the opener closes the screen.
    LMRequestGate m_committing;
};
