/*
 * Draws one order card and runs its actions. The constructor builds the labels, hairlines, summary
 * view and three hidden buttons; setTableViewCellItem fills them from the LMOrderItem and unhides
 * the buttons the order's state permits. Continue-pay checks the price and asks for coin
 * confirmation, then opens recharge on a short balance or sends the payment. Cancel fetches a
 * survey and shows it as an alert, with a window-wide tap recogniser that closes it on an outside
 * tap; it then sends the chosen answer before the cancel, or cancels directly. Success ends in a
 * "refresh" action to the list.
 */
#include "app/commerce/LMMyOrderCell.h"

#include <cmath>

#include "app/kit/LMCellAction.h"
#include "app/commerce/LMAccountManager.h"
#include "app/commerce/LMExpressInfoViewController.h"
#include "app/commerce/LMSuveyModel.h"
#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WViewController.h"
#include "platform/core/Assert.h"
#include "platform/core/CheckedInteger.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/Guard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

LM_REGISTER_CLASS(WTableViewCell, LMMyOrderCell);

namespace {

// No order costs more: a larger price is a broken reply, not an amount to take from the learner.
constexpr double kMaxPayPrice = 1e9;

// Buttons start hidden and sized to their title. setTableViewCellItem decides which appear, and
// layoutSubviews only moves them, so the width fixed here is the one each button keeps.
std::shared_ptr<ui::Button> actionButton(const std::string& title, const ui::Color& color)
{
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setTitle(title, ui::ControlState::Normal);
    button->setTitleColor(color, ui::ControlState::Normal);
    button->titleLabel()->setFont(WSystemFont(14));
    button->sizeToFit();
    button->setHidden(true);
    return button;
}

std::shared_ptr<ui::View> hairline()
{
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(WColorWithHex(0xE1E1E1));
    return line;
}

// The survey's alert, its buttons in the application's green.
class LMSurveyAlertView : public ui::AlertView {
public:
    using ui::AlertView::AlertView;

protected:
    // Keeps the base styling and only swaps the title colour to green on each button it is called
    // for.
    void styleButton(ui::Button& button, int index) override
    {
        ui::AlertView::styleButton(button, index);
        button.setTitleColor(WColorWithHex(0x09BC64), ui::ControlState::Normal);
    }
};

// What the site calls a done cancel: a "success" that reads as true.
bool succeeded(const std::optional<core::Json>& reply) { return reply && core::asBool(core::at(*reply, "success")); }

} // namespace

LMMyOrderCell::LMMyOrderCell()
{
    setCellBackgroundColor(ui::Color::white());
    m_timeLabel = std::make_shared<WLabel>();
    m_statusLabel = std::make_shared<WLabel>();
    for (auto& label : {m_timeLabel, m_statusLabel}) {
        label->setFont(WSystemFont(14));
        label->setTextColor(WColorWithGray(102));
    }
    m_topLine = hairline();
    m_bottomLine = hairline();
    m_wapperView = std::make_shared<LMCourseWapperView>();
    m_expressInfoButton = actionButton("资料寄送查询", WColorWithHex(0x09BC64));
    m_continueButton = actionButton("继续支付", WColorWithGray(102));
    m_cancelButton = actionButton("取消订单", WColorWithGray(102));
    // Each action reaches the cell through LMCellAction. The tracking button opens a screen only
    // while the cell still holds an order item.
    m_expressInfoButton->addAction(ui::ControlEvent::TouchUpInside, LMCellAction::to<LMMyOrderCell>([](LMMyOrderCell& cell, ui::Control&) {
                                       if (auto order = cell.order())
                                           LMExpressInfoViewController::openForOrder(*order);
                                   }));
    m_continueButton->addAction(ui::ControlEvent::TouchUpInside,
                                LMCellAction::to<LMMyOrderCell>([](LMMyOrderCell& cell, ui::Control&) { cell.continuePay(); }));
    m_cancelButton->addAction(ui::ControlEvent::TouchUpInside,
                              LMCellAction::to<LMMyOrderCell>([](LMMyOrderCell& cell, ui::Control&) { cell.cancelOrder(); }));
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             m_timeLabel, m_statusLabel, m_topLine, m_bottomLine, m_wapperView, m_expressInfoButton, m_continueButton, m_cancelButton})
        contentView()->addSubview(v);
}

// Null when the cell has no item or an item of another type; setTableViewCellItem and each action
// check it before doing anything.
std::shared_ptr<LMOrderItem> LMMyOrderCell::order() const { return std::dynamic_pointer_cast<LMOrderItem>(tableViewCellItem()); }

void LMMyOrderCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    LM_ASSERT_MAIN();
    WTableViewCell::setTableViewCellItem(item);
    auto order = this->order();
    if (!order)
        return;
    // orderTime is divided by 1000 before formatting, so it is read as milliseconds: 1500000000000
    // becomes 1500000000 seconds.
    m_timeLabel->setText(core::DateFormatter("yyyy.MM.dd HH:mm").stringFromDate(order->orderTime / 1000));
    // A state without a text shows none and offers nothing, whatever the card showed before.
    m_statusLabel->setText(LMOrderItem::statusText(order->status));
    const bool unpaid = order->status == LMOrderItem::StatusUnpaid;
    // Tracking needs the paid state with expressage set, and continue and cancel need the unpaid
    // state. Any other state shows no button at all.
    m_expressInfoButton->setHidden(!(order->status == LMOrderItem::StatusPaid && order->expressage));
    m_continueButton->setHidden(!unpaid);
    m_cancelButton->setHidden(!unpaid);
    // Emptying the summary view first keeps a reused cell from stacking the previous order's
    // subviews under the new ones.
    Sizes::removeAllSubviews(*m_wapperView);
    m_wapperView->setStyle(order->cellStyle);
    m_wapperView->setItemInfo(order->item);
    m_wapperView->setPayPrice(order->payPrice);
    setNeedsLayout();
}

void LMMyOrderCell::prepareForReuse()
{
    LM_ASSERT_MAIN();
    WTableViewCell::prepareForReuse();
    // Emptied again here so a cell waiting for reuse holds none of the old order's summary views.
    Sizes::removeAllSubviews(*m_wapperView);
}

void LMMyOrderCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    // pixel is one device pixel in points (0.5 on a 2x screen), the hairlines' thickness.
    // lineWidth leaves 14 points on each side of the screen width, and (b.width() - lineWidth) / 2
    // centres it in the card.
    const double pixel = 1 / ui::Screen::main().scale();
    const double lineWidth = ui::Screen::main().size().width - 28;
    Sizes::w_sizeToFit(*m_timeLabel);
    Sizes::setLeft(*m_timeLabel, 16);
    Sizes::setCenterY(*m_timeLabel, 29);
    Sizes::w_sizeToFit(*m_statusLabel);
    Sizes::setRight(*m_statusLabel, b.width() - 16);
    Sizes::setCenterY(*m_statusLabel, 29);
    m_topLine->setFrame({(b.width() - lineWidth) / 2, 58, lineWidth, pixel});
    // The bottom hairline mirrors the 58-point header at the bottom. The summary fills the gap
    // between the two lines and clamps at zero height when the card is under about 116 points
    // tall.
    m_bottomLine->setFrame({(b.width() - lineWidth) / 2, b.height() - 58 - pixel, lineWidth, pixel});
    const double wapperTop = Sizes::bottom(*m_topLine);
    m_wapperView->setFrame({0, wapperTop, b.width(), std::max(0.0, Sizes::top(*m_bottomLine) - wapperTop)});
    // Buttons are centred 29 points above the card's bottom. Tracking and continue share the right
    // edge because one needs the paid state and the other the unpaid one; cancel sits 54 points
    // left of continue.
    for (auto& button : {m_expressInfoButton, m_continueButton, m_cancelButton})
        Sizes::setCenterY(*button, b.height() - 29);
    Sizes::setRight(*m_expressInfoButton, b.width() - 14);
    Sizes::setRight(*m_continueButton, b.width() - 14);
    Sizes::setRight(*m_cancelButton, Sizes::left(*m_continueButton) - 54);
}

void LMMyOrderCell::hint(const std::string& text)
{
    // With no view controller above the cell, the hint is dropped.
    if (auto screen = Sizes::viewController(*this))
        ProgressHUD::showHint(*screen, text, 1);
}

void LMMyOrderCell::continuePay()
{
    LM_ASSERT_MAIN();
    auto order = this->order();
    // A tap while a payment request is out is ignored.
    if (!order || m_paying.isSending())
        return;
    const double price = order->payPrice;
    // Rejects NaN, infinity, negative prices and prices above kMaxPayPrice before any alert is
    // shown.
    if (!std::isfinite(price) || price < 0 || price > kMaxPayPrice) {
        hint("订单金额有误，无法支付");
        return;
    }
    // Rounding up makes a price of 9.01 show as 10 coins.
    const int64_t coins = core::checkedInteger<int64_t>(std::ceil(price)).value_or(0); // bounded above
    // Stored so alertView_clickedButtonAtIndex can take it back with std::exchange; a second
    // answer then finds null and does nothing.
    m_continueOrder = order;
    // The cell is the alert's delegate, and alertView_clickedButtonAtIndex treats index 0 ("确定")
    // as the go-ahead.
    m_continueAlertView = std::make_shared<ui::AlertView>("确定继续支付吗", "继续支付将扣除您" + std::to_string(coins) + "学习币",
                                                          std::static_pointer_cast<LMMyOrderCell>(shared_from_this()), "确定",
                                                          std::vector<std::string>{"取消"});
    m_continueAlertView->show();
}

void LMMyOrderCell::cancelOrder()
{
    LM_ASSERT_MAIN();
    auto order = this->order();
    // The gate refuses a second survey fetch while one is pending; the reply ends it before
    // anything else.
    if (!order || !m_fetchingSurvey.begin(m_cancelButton))
        return;
    auto weak = weakSelf<LMMyOrderCell>();
    LMHTTPManager::baseManager()->GET("/api/survey/get.jsonp?surveyType=1", nullptr,
                                      core::guarded(weak, [this, order](auto&, const std::optional<core::Json>& reply, auto&) {
                                          m_fetchingSurvey.end();
                                          if (!reply) {
                                              hint("请检查网络");
                                              return;
                                          }
                                          // Each survey choice becomes a button after "直接取消".
                                          // Choice k (counting from 1) therefore arrives as button
                                          // index k and is sent as that number.
                                          auto survey = WObject::create<LMSuveyModel>(*reply);
                                          std::vector<std::string> choices;
                                          for (const auto& choice : survey->choices)
                                              choices.push_back(choice->choice);
                                          m_cancelOrder = order;
                                          m_cancelAlertView = std::make_shared<LMSurveyAlertView>(
                                              survey->question, "", std::static_pointer_cast<LMMyOrderCell>(shared_from_this()), "直接取消", choices);
                                          m_cancelAlertView->show();
                                          // A recogniser left from an earlier survey is removed
                                          // before a new one is added, so the window holds at most
                                          // one from this cell.
                                          removeTapRound();
                                          if (auto window = ui::Window::keyWindow()) {
                                              auto self = weakSelf<LMMyOrderCell>();
                                              m_tapRound = std::make_shared<ui::TapGestureRecognizer>(
                                                  core::guarded(self, [this](ui::GestureRecognizer& g) { tapRound(g); }));
                                              // Taps still reach the views under them; the
                                              // recogniser only watches for one landing outside
                                              // the alert's box.
                                              m_tapRound->setCancelsTouchesInView(false);
                                              window->addGestureRecognizer(m_tapRound);
                                          }
                                      }));
}

void LMMyOrderCell::removeTapRound()
{
    if (!m_tapRound)
        return;
    if (auto view = m_tapRound->view())
        view->removeGestureRecognizer(m_tapRound.get());
    m_tapRound.reset();
}

void LMMyOrderCell::tapRound(ui::GestureRecognizer& recognizer)
{
    LM_ASSERT_MAIN();
    if (recognizer.state() != ui::GestureState::Ended || !m_cancelAlertView)
        return;
    // The alert covers the window; its box is the child of the cover that holds the buttons.
    std::shared_ptr<ui::View> panel = m_cancelAlertView->buttonViewAtIndex(0);
    // Climbs from the first button to the ancestor whose parent is the alert itself. If the button
    // is not under the alert, the loop ends at a view with no parent and the next check ignores
    // the tap.
    while (panel && panel->superview() && panel->superview().get() != m_cancelAlertView.get())
        panel = panel->superview();
    if (!panel || !panel->superview())
        return;
    const ui::Point inPanel = recognizer.locationInView(panel.get());
    // A tap inside the box is left to the alert's own buttons.
    if (panel->bounds().contains(inPanel))
        return;
    // The recogniser is removed before dismissing, so the dismissal callback finds nothing left to
    // remove.
    removeTapRound();
    m_cancelAlertView->dismissWithClickedButtonIndex(0, true);
}

void LMMyOrderCell::alertView_clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex)
{
    LM_ASSERT_MAIN();
    if (&alert == m_continueAlertView.get()) {
        // exchange empties the stored order, so each alert acts at most once, on the order it was
        // shown for.
        auto order = std::exchange(m_continueOrder, nullptr);
        if (buttonIndex != 0 || !order)
            return;
        // When the balance is below the price, recharge opens with the price and nothing is paid
        // here.
        if (LMAccountManager::sharedInstance()->coin() < order->payPrice) {
            URLAction::openWithQuery("lm://recharge", {{"courseSalePrice", order->payPrice}}, true);
            return;
        }
        submit(order);
        return;
    }
    if (&alert == m_cancelAlertView.get()) {
        removeTapRound();
        auto order = std::exchange(m_cancelOrder, nullptr);
        if (!order)
            return;
        // Index 0 cancels directly. Higher indices are survey choices and go through answerSurvey,
        // which cancels once its reply arrives.
        if (buttonIndex == 0)
            sendCancel(order);
        else
            answerSurvey(order, buttonIndex);
    }
}

void LMMyOrderCell::alertView_didDismissWithButtonIndex(ui::AlertView& alert, int)
{
    LM_ASSERT_MAIN();
    // However the survey went away, the window's recogniser goes with it.
    if (&alert == m_cancelAlertView.get())
        removeTapRound();
}

void LMMyOrderCell::submit(const std::shared_ptr<LMOrderItem>& order)
{
    // m_paying is begun here, when the user confirms, not when the alert is shown. The check in
    // continuePay therefore only blocks while a request is out.
    if (!m_paying.begin(m_continueButton))
        return;
    auto weak = weakSelf<LMMyOrderCell>();
    LMHTTPManager::courseManager()->GET(
        "orderSubmit.json", {{"orderId", order->orderId}},
        core::guarded(weak, [this, order](auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
            m_paying.end();
            if (error || !reply) {
                hint("支付失败");
                return;
            }
            // A status reading 0 is a refusal. Its "error" text is shown, or "支付失败" when that text
            // is empty.
            if (core::asInt(core::at(*reply, "status")) == 0) {
                const std::string refusal = core::asText(core::at(*reply, "error"));
                hint(refusal.empty() ? "支付失败" : refusal);
                return;
            }
            hint("支付成功");
            // After a payment the list reloads and the account is updated.
            refreshList(order);
            LMAccountManager::sharedInstance()->updateAccount();
        }));
}

void LMMyOrderCell::answerSurvey(const std::shared_ptr<LMOrderItem>& order, int choice)
{
    // The answer keeps the card until the cancel that follows it has been answered.
    auto self = std::static_pointer_cast<LMMyOrderCell>(shared_from_this());
    // The survey id sent is the order id. Only a missing reply stops the cancel; whatever the
    // reply says, the cancel follows.
    LMHTTPManager::baseManager()->GET("api/survey/submit.jsonp?surveyType=1", {{"surveyId", order->orderId}, {"choice", choice}},
                                      [self, order](auto&, const std::optional<core::Json>& reply, auto&) {
                                          if (!reply) {
                                              self->hint("取消失败");
                                              return;
                                          }
                                          self->sendCancel(order);
                                      });
}

void LMMyOrderCell::sendCancel(const std::shared_ptr<LMOrderItem>& order)
{
    auto weak = weakSelf<LMMyOrderCell>();
    LMHTTPManager::baseManager()->GET("api/order/cancel.json", {{"orderid", order->orderId}},
                                      core::guarded(weak, [this, order](auto&, const std::optional<core::Json>& reply, auto&) {
                                          // A missing reply and a "success" that does not read
                                          // true both count as failure.
                                          if (!succeeded(reply)) {
                                              hint("取消失败");
                                              return;
                                          }
                                          hint("取消成功");
                                          refreshList(order);
                                      }));
}

// Sends the order up with "refresh"; LMMyOrderViewController reloads from its first page on that
// action.
void LMMyOrderCell::refreshList(const std::shared_ptr<LMOrderItem>& order) { handleAction(core::Value(order), "refresh"); }
