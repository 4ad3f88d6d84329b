/*
 * Shows an order's parcels beneath a summary of what was bought. openForOrder passes the order's
 * parcel list and item through the navigator. initWithNavigatorURL takes them from the query, and
 * viewDidLoad turns them into a single LMExpressItem row. Each time an item is set, LMExpressCell
 * fills a detail-style LMCourseWapperView and shows the first parcel's hand-over time. It then
 * adds, per parcel, a label, a hint and a tap target that opens the carrier's tracking page in a
 * web view. The row height is fixed arithmetic that has to agree with the cell's layout.
 */
#include "app/commerce/LMExpressInfoViewController.h"

#include "app/Classes/Settings/LMSettings.h"
#include "app/kit/LMCellAction.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/Guard.h"
#include "platform/net/Url.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

// Registered by class name, so the navigator and the table can create the controller and the cell.
LM_REGISTER_CLASS(ui::ViewController, LMExpressInfoViewController);
LM_REGISTER_CLASS(WTableViewCell, LMExpressCell);

namespace {

double summaryHeight(const LMOrderItemInfo* info)
{
    // A package is 100 plus 100 per course, so three courses give 400. A single course or a
    // missing item gives 140.
    return info && info->isPackage ? 100 + 100 * double(info->courses.size()) : 140;
}

// The tap target over one parcel's line; it holds its parcel weakly.
class ParcelControl : public ui::Control {
public:
    // The reference is weak, so a tap once the parcel is gone opens nothing.
    std::weak_ptr<LMExpressInfo> parcel;
};

} // namespace

double LMExpressItem::heightForTableView(ui::TableView&)
{
    const double parcels = 70 * double(expresses.size());
    // A fixed 104 points sit below the summary, plus 70 per parcel whatever its label wraps to. A
    // single course with two parcels is 244 + 140 = 384. A package of two courses with one parcel
    // is 204 + 200 + 70 = 474.
    return itemInfo && itemInfo->isPackage ? 204 + 100 * double(itemInfo->courses.size()) + parcels : 244 + parcels;
}

LMExpressCell::LMExpressCell()
{
    setCellBackgroundColor(ui::Color::white());
    m_wapperView = std::make_shared<LMCourseWapperView>();
    m_line = std::make_shared<ui::View>();
    m_line->setBackgroundColor(WColorWithHex(0xE1E1E1));
    m_deliveryLabel = std::make_shared<WLabel>();
    m_deliveryLabel->setFont(WSystemFont(15));
    m_deliveryLabel->setTextColor(WColorWithGray(34));
    m_deliveryLabel->setText("学习资料已交付快递");
    m_timeLabel = std::make_shared<WLabel>();
    m_timeLabel->setFont(WSystemFont(14));
    m_timeLabel->setTextColor(WColorWithGray(102));
    m_expressImageView = std::make_shared<ui::ImageView>(ui::Image::named("快递"));
    for (const std::shared_ptr<ui::View>& v :
         std::initializer_list<std::shared_ptr<ui::View>>{m_wapperView, m_line, m_deliveryLabel, m_timeLabel, m_expressImageView})
        contentView()->addSubview(v);
}

// The host root comes from the settings key "expressTrackingRoot". The path and the trailing
// fragment are fixed. For example, company "yt" and number "123" give root +
// "/index_all.html?type=yt&postid=123#result&ui-state=dialog".
std::string LMExpressCell::trackingURL(const LMExpressInfo& parcel)
{
    // Over https, and each value escaped on its own: a "&" or "#" in a number cannot add a member.
    return LMSettings::shared().hostRoot("expressTrackingRoot").url() + "/index_all.html?type=" + net::percentEncode(parcel.company) +
           "&postid=" + net::percentEncode(parcel.logisticId) + "#result&ui-state=dialog";
}

void LMExpressCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMExpressItem>(item);
    // An item of any other type leaves the cell as it was.
    if (!row)
        return;
    // The wrapper only ever adds views, so its old ones are cleared first. Its style is set before
    // the item because the item's layout depends on it.
    Sizes::removeAllSubviews(*m_wapperView);
    m_wapperView->setStyle(LMCourseWapperView::DetailStyle);
    m_wapperView->setItemInfo(row->itemInfo);
    // Only the first parcel's time is shown. sendTime is in milliseconds, so it is divided by 1000
    // before formatting.
    const double sent = row->expresses.empty() ? 0 : row->expresses.front()->sendTime;
    // HH: the hour of a 24-hour day; "hh" would show 2 in the afternoon as 02 with nothing to tell.
    // No time (0, or none) is no date: 1970 is never a hand-over the service meant.
    m_timeLabel->setText(sent > 0 ? core::DateFormatter("yyyy.MM.dd HH:mm").stringFromDate(sent / 1000) : std::string());

    // Views from the previous item are removed, so a reused cell does not stack parcels.
    for (auto& view : m_parcelViews)
        view->removeFromSuperview();
    m_parcelViews.clear();
    m_parcelLabels.clear();
    for (size_t i = 0; i < row->expresses.size(); ++i) {
        const auto& parcel = row->expresses[i];
        auto label = std::make_shared<WLabel>();
        label->setNumberOfLines(0);
        // Parcels are numbered from 1, and the tracking number is appended in a second colour.
        ui::AttributedString text = WAttributedString("包裹" + std::to_string(i + 1) + " " + parcel->company, WSystemFont(15), WColorWithGray(34));
        text.append(WAttributedString(" " + parcel->logisticId, WSystemFont(15), WColorWithHex(0x09BC64)));
        label->setAttributedText(text);
        auto hint = std::make_shared<WLabel>();
        hint->setFont(WSystemFont(14));
        hint->setTextColor(WColorWithGray(102));
        hint->setText("点击单号查询");
        auto control = std::make_shared<ParcelControl>();
        control->parcel = parcel;
        // The action captures nothing and finds its parcel through the control, with the carrier
        // name as the web view's title.
        control->addAction(ui::ControlEvent::TouchUpInside, [](ui::Control& c) {
            if (auto p = static_cast<ParcelControl&>(c).parcel.lock())
                URLAction::openWithQuery("lm://webview", {{"url", trackingURL(*p)}, {"title", p->company}}, true);
        });
        // Views are pushed as label, hint, control per parcel; layoutSubviews reads them back in
        // threes.
        for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{label, hint, control}) {
            contentView()->addSubview(v);
            m_parcelViews.push_back(v);
        }
        m_parcelLabels.push_back(label);
    }
    setNeedsLayout();
}

void LMExpressCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    // The item is fetched again here, so layout also works when none is set; the summary then
    // falls back to 140.
    auto row = std::dynamic_pointer_cast<LMExpressItem>(tableViewCellItem());
    const double W = contentView()->bounds().width();
    m_wapperView->setFrame({0, 0, W, summaryHeight(row ? row->itemInfo.get() : nullptr)});
    // The line's width comes from the screen, not the cell, and it is centred in the cell. On a
    // 375-point screen it is 347 wide.
    const double lineWidth = ui::Screen::main().size().width - 28;
    const double pixel = 1 / ui::Screen::main().scale();
    // The line lies over the summary's last pixel, not below it.
    m_line->setFrame({(W - lineWidth) / 2, Sizes::bottom(*m_wapperView) - pixel, lineWidth, pixel});
    Sizes::w_sizeToFit(*m_deliveryLabel);
    Sizes::setLeft(*m_deliveryLabel, 13);
    Sizes::setTop(*m_deliveryLabel, Sizes::top(*m_line) + 32);
    Sizes::w_sizeToFit(*m_timeLabel);
    Sizes::setLeft(*m_timeLabel, 13);
    Sizes::setTop(*m_timeLabel, Sizes::bottom(*m_deliveryLabel) + 10);
    m_expressImageView->setFrame({14, Sizes::bottom(*m_timeLabel) + 30, 26, 26});

    // Each parcel is a label, its hint and its tap target, in that order.
    double above = Sizes::bottom(*m_timeLabel);
    const double left = Sizes::right(*m_expressImageView) + 20;
    // The i + 2 test stops before an incomplete triple.
    for (size_t i = 0; i + 2 < m_parcelViews.size(); i += 3) {
        auto& label = m_parcelViews[i];
        auto& hint = m_parcelViews[i + 1];
        auto& control = m_parcelViews[i + 2];
        // The label wraps within the space right of the icon, less a 14-point margin.
        Sizes::sizeToFitSize(*label, {std::max(0.0, W - 14 - left), ui::kUnlimited});
        Sizes::setLeft(*label, left);
        // The first parcel starts 35 below the time; each later one starts 20 below the previous
        // hint.
        Sizes::setTop(*label, above + (i == 0 ? 35 : 20));
        Sizes::w_sizeToFit(*hint);
        Sizes::setLeft(*hint, left);
        Sizes::setTop(*hint, Sizes::bottom(*label) + 5);
        // The tap target covers only the label, not the hint under it.
        control->setFrame(label->frame());
        above = Sizes::bottom(*hint);
    }
}

void LMExpressInfoViewController::openForOrder(const LMOrderItem& order)
{
    // The parcel list is wrapped in a shared_ptr so it can travel in the query as an object.
    URLAction::openWithQuery("lm://express_info",
                             {{"expresses", std::make_shared<LMExpressList>(order.expressInfo)}, {"itemInfo", order.item}}, true);
}

void LMExpressInfoViewController::initWithNavigatorURL(const std::string&, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    // A missing or mistyped "expresses" entry leaves the list empty; itemInfo may end up null.
    if (auto list = core::at(query, "expresses").object<LMExpressList>())
        m_expresses = *list;
    m_itemInfo = core::at(query, "itemInfo").object<LMOrderItemInfo>();
}

void LMExpressInfoViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    tableView()->setBackgroundColor(WColorWithGray(240));
    tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    auto row = std::make_shared<LMExpressItem>();
    row->itemInfo = m_itemInfo;
    row->expresses = m_expresses;
    // The whole screen is a single row carrying both the item and every parcel.
    setOneDItems(Items{row});
}
