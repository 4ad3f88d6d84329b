/*
 * Lays out the whole order detail in one cell. It shows a header with time and state, the delivery
 * address when present, a parcel list that opens tracking when tapped, the course summary, the
 * price, and a grey footer with the order's summary text. setTableViewCellItem fills each view
 * from the LMOrderItem and hides the address and parcel parts the order lacks. layoutSubviews
 * places most views at fixed offsets from the top or the bottom, and the course summary stretches
 * between them.
 */
#include "app/commerce/LMOrderDetailCell.h"

#include <cstdio>

#include "app/kit/LMCellAction.h"
#include "app/commerce/LMExpressInfoViewController.h"
#include "app/kit/UILabel+Helper.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/DateFormatter.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(WTableViewCell, LMOrderDetailCell);

namespace {

const ui::Color kGreen = WColorWithHex(0x09BC64);

std::shared_ptr<WLabel> label(double size, int grey)
{
    return LabelHelper::labelWithFont<WLabel>(WSystemFont(size), WColorWithGray(grey));
}

std::shared_ptr<ui::View> filled(const ui::Color& color)
{
    auto view = std::make_shared<ui::View>();
    view->setBackgroundColor(color);
    return view;
}

} // namespace

LMOrderDetailCell::LMOrderDetailCell()
{
    setCellBackgroundColor(ui::Color::white());
    m_timeLabel = label(14, 102);
    m_statusLabel = label(14, 102);
    m_nameLabel = label(14, 102);
    // Names stay on one line and are cut to leave room for the phone. Addresses get two lines, and
    // parcels get as many lines as fit above the band.
    m_nameLabel->setNumberOfLines(1);
    m_nameLabel->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    m_mobileLabel = label(14, 102);
    m_addressLabel = label(15, 34);
    m_addressLabel->setNumberOfLines(2);
    m_addressLabel->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    m_expressLabel = label(15, 34);
    m_expressLabel->setNumberOfLines(0);
    m_expressLabel->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    m_addressImageView = std::make_shared<ui::ImageView>(ui::Image::named("地址"));
    m_expressImageView = std::make_shared<ui::ImageView>(ui::Image::named("快递"));
    m_wapperView = std::make_shared<LMCourseWapperView>();
    m_topLine = filled(WColorWithHex(0xE1E1E1));
    m_bottomLine = filled(WColorWithHex(0xE1E1E1));
    m_middleLine = filled(WColorWithGray(240));
    m_bottomView = filled(WColorWithGray(240));
    m_courseInfo = label(14, 102);
    m_courseInfo->setText("课程信息");
    m_payLabel = label(14, 102);
    m_payLabel->setText("支付金额");
    m_priceLabel = LabelHelper::labelWithFont<WLabel>(WSystemFont(14), kGreen);
    m_orderInfoLabel = label(12, 34);
    m_orderInfoLabel->setNumberOfLines(0);
    m_bottomView->addSubview(m_orderInfoLabel);
    // An invisible control over the parcel text takes the tap. It starts hidden and shows only
    // when the order has expressage.
    m_expressControl = std::make_shared<ui::Control>();
    m_expressControl->setHidden(true);
    m_expressControl->addAction(ui::ControlEvent::TouchUpInside,
                                LMCellAction::to<LMOrderDetailCell>([](LMOrderDetailCell& cell, ui::Control&) { cell.gotoExpressDetail(); }));
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             m_timeLabel, m_statusLabel, m_topLine, m_middleLine, m_bottomLine, m_mobileLabel, m_nameLabel, m_addressImageView,
             m_addressLabel, m_expressImageView, m_expressLabel, m_expressControl, m_courseInfo, m_wapperView, m_payLabel, m_priceLabel,
             m_bottomView})
        contentView()->addSubview(v);
}

void LMOrderDetailCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto order = std::dynamic_pointer_cast<LMOrderItem>(item);
    if (!order)
        return;
    const core::DateFormatter format("yyyy/MM/dd HH:mm");
    m_timeLabel->setText(format.stringFromDate(order->orderTime / 1000));
    // Only a known state replaces the label's text, and the summary below reads the state back
    // from this label.
    if (const std::string status = LMOrderItem::statusText(order->status); !status.empty())
        m_statusLabel->setText(status);

    const bool hasAddress = order->address != nullptr;
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{m_nameLabel, m_mobileLabel, m_addressLabel, m_addressImageView})
        v->setHidden(!hasAddress);
    // Without an address the texts are cleared as well, so the hidden labels do not size to the
    // previous order's values.
    m_nameLabel->setText(hasAddress ? order->address->name : "");
    m_mobileLabel->setText(hasAddress ? order->address->mobile : "");
    m_addressLabel->setText(hasAddress ? order->address->address : "");

    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{m_expressImageView, m_expressLabel, m_expressControl})
        v->setHidden(!order->expressage);
    ui::AttributedString parcels;
    const ui::ParagraphStyle spaced = WParagraphStyleWithLineSpacing(3);
    // Each parcel becomes "包裹n company" in grey, followed by its tracking number in green, one per
    // line; numbering starts at 包裹1.
    for (size_t i = 0; i < order->expressInfo.size(); ++i) {
        const auto& parcel = order->expressInfo[i];
        parcels.append(WAttributedString("包裹" + std::to_string(i + 1) + " " + parcel->company, WSystemFont(15), WColorWithGray(34), spaced));
        parcels.append(WAttributedString(" " + parcel->logisticId + "\n", WSystemFont(15), kGreen, spaced));
    }
    m_expressLabel->setAttributedText(parcels);

    // A second showing in the same cell replaces the summary instead of piling on it.
    Sizes::removeAllSubviews(*m_wapperView);
    m_wapperView->setStyle(order->cellStyle);
    m_wapperView->setItemInfo(order->item);

    char price[64];
    // Two decimals: a price of 12.5 shows as ¥12.50.
    std::snprintf(price, sizeof price, "¥%.2f", order->payPrice);
    m_priceLabel->setText(price);

    const std::string coupon = order->couponDescription.empty() ? "无" : order->couponDescription;
    // A pay time appears only for a paid order; every other state shows 无.
    const std::string paid = order->status == LMOrderItem::StatusPaid ? format.stringFromDate(order->payTime / 1000) : "无";
    // A method the client has no name for (study coins, say) leaves its line out rather than blank.
    const std::string method = LMOrderItem::payMethodText(order->payMethod);
    // For order 123 with no coupon and no method name, the lines are 订单编号：123, 订单状态, 使用优惠：无, 下单时间
    // and 支付时间, each ending in a newline.
    const std::string summary = "订单编号：" + order->orderId + "\n订单状态：" + m_statusLabel->text() + "\n使用优惠：" + coupon +
                                (method.empty() ? std::string() : "\n支付方式：" + method) + "\n下单时间：" +
                                format.stringFromDate(order->orderTime / 1000) + "\n支付时间：" + paid + "\n";
    m_orderInfoLabel->setAttributedText(WAttributedString(summary, WSystemFont(12), WColorWithGray(34), WParagraphStyleWithLineSpacing(5)));
    setNeedsLayout();
}

void LMOrderDetailCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    auto order = std::dynamic_pointer_cast<LMOrderItem>(tableViewCellItem());
    const ui::Rect b = contentView()->bounds();
    const double W = b.width();
    const double pixel = 1 / ui::Screen::main().scale();
    // Hairlines are one device pixel thick and 28 points narrower than the screen, centred in the
    // cell.
    const double lineWidth = ui::Screen::main().size().width - 28;
    const double lineLeft = (W - lineWidth) / 2;

    // The time keeps 16 points on the left and 90 on the right, leaving room for the state.
    Sizes::sizeToFitSize(*m_timeLabel, {std::max(0.0, W - 90 - 16), 30});
    Sizes::setLeft(*m_timeLabel, 16);
    Sizes::setCenterY(*m_timeLabel, 29);
    Sizes::w_sizeToFit(*m_statusLabel);
    Sizes::setRight(*m_statusLabel, W - 14);
    Sizes::setCenterY(*m_statusLabel, 29);
    m_topLine->setFrame({lineLeft, 58, lineWidth, pixel});
    // The bottom hairline sits 268 points above the cell's bottom, which leaves a 58-point price
    // row and a 210-point footer below it.
    m_bottomLine->setFrame({lineLeft, b.height() - 268 - pixel, lineWidth, pixel});

    Sizes::w_sizeToFit(*m_mobileLabel);
    Sizes::setRight(*m_mobileLabel, W - 14);
    Sizes::setTop(*m_mobileLabel, Sizes::bottom(*m_topLine) + 30);
    Sizes::w_sizeToFit(*m_nameLabel);
    // The name stops 14 points before the phone and shrinks to zero width when there is no room.
    Sizes::setWidth(*m_nameLabel, std::min(Sizes::width(*m_nameLabel), std::max(0.0, Sizes::left(*m_mobileLabel) - 14 - 14)));
    Sizes::setLeft(*m_nameLabel, 14);
    Sizes::setTop(*m_nameLabel, Sizes::top(*m_mobileLabel));
    m_addressImageView->setFrame({14, Sizes::bottom(*m_nameLabel) + 39, 26, 26});
    m_addressLabel->setFrame({Sizes::right(*m_addressImageView) + 20, Sizes::top(*m_addressImageView) + 5,
                              std::max(0.0, W - 14 - Sizes::right(*m_addressImageView) - 20), 42});
    m_expressImageView->setFrame({14, Sizes::bottom(*m_addressLabel) + 12, 26, 26});

    const bool parcels = order && order->expressage;
    const bool address = order && order->address;
    // The grey band sits at 285 with parcels and at 231 with only an address. With neither, it
    // collapses onto the top hairline, so the course block moves up under the header.
    if (parcels || address)
        m_middleLine->setFrame({0, parcels ? 285.0 : 231.0, W, 10});
    else
        m_middleLine->setFrame({lineLeft, 58, lineWidth, pixel});

    const double expressLeft = Sizes::right(*m_expressImageView) + 20;
    const double expressTop = Sizes::top(*m_expressImageView) + 5;
    // The parcel lines stop 10 points above the band: a long list is cut off there.
    const double room = std::max(0.0, Sizes::top(*m_middleLine) - 10 - expressTop);
    Sizes::sizeToFitSize(*m_expressLabel, {std::max(0.0, W - 14 - expressLeft), room});
    // Height is the smaller of the fitted text and the room: with 300 points needed and 120 free,
    // the label gets 120.
    m_expressLabel->setFrame({expressLeft, expressTop, std::max(0.0, W - 14 - expressLeft), std::min(room, Sizes::height(*m_expressLabel))});
    // The tap area matches the visible parcel text.
    m_expressControl->setFrame(m_expressLabel->frame());

    Sizes::w_sizeToFit(*m_courseInfo);
    Sizes::setLeft(*m_courseInfo, 14);
    // "课程信息" is centred 29 points below the band. The summary starts 40 points below the band and
    // stretches down to the bottom hairline.
    Sizes::setCenterY(*m_courseInfo, Sizes::bottom(*m_middleLine) + 29);
    const double wapperTop = Sizes::bottom(*m_middleLine) + 40;
    m_wapperView->setFrame({0, wapperTop, W, std::max(0.0, Sizes::top(*m_bottomLine) - wapperTop)});

    Sizes::w_sizeToFit(*m_payLabel);
    Sizes::setLeft(*m_payLabel, 14);
    Sizes::setCenterY(*m_payLabel, Sizes::bottom(*m_bottomLine) + 29);
    Sizes::w_sizeToFit(*m_priceLabel);
    Sizes::setRight(*m_priceLabel, W - 14);
    Sizes::setCenterY(*m_priceLabel, Sizes::centerY(*m_payLabel));
    const double footerTop = Sizes::bottom(*m_bottomLine) + 58;
    m_bottomView->setFrame({0, footerTop, W, std::max(0.0, b.height() - footerTop)});
    // The summary text is inset 16 points at the sides and 30 at the top and bottom of the footer.
    m_orderInfoLabel->setFrame({16, 30, std::max(0.0, W - 32), std::max(0.0, Sizes::height(*m_bottomView) - 60)});
}

void LMOrderDetailCell::gotoExpressDetail()
{
    // Reads the current item, so it opens tracking for whichever order the cell shows at tap time.
    if (auto order = std::dynamic_pointer_cast<LMOrderItem>(tableViewCellItem()))
        LMExpressInfoViewController::openForOrder(*order);
}
