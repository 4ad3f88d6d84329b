/*
 * Builds the balance panel and keeps it current. init creates the title, the amount label, the
 * bordered recharge button and a hairline, then subscribes to the coin value and to the sign-in
 * state, and both rerun showBalance. showBalance rewrites the amount and the button's title, then
 * asks for layout; layoutSubviews then stacks title, amount and button down the centre. The
 * subscriptions are held in m_lifetime and wrapped with a weak reference to the view, so they do
 * nothing once the view is gone.
 */
#include "app/commerce/LMAccountView.h"

#include <string>

#include "app/Classes/Session/WUser.h"
#include "app/commerce/LMAccountManager.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Guard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

std::shared_ptr<LMAccountView> LMAccountView::create()
{
    auto view = std::make_shared<LMAccountView>();
    view->init();
    return view;
}

void LMAccountView::init()
{
    setBackgroundColor(ui::Color::white());
    m_titleLabel = std::make_shared<WLabel>();
    m_titleLabel->setFont(WSystemFont(14));
    m_titleLabel->setTextColor(WColorWithHexAlpha(0x000000, 0.26));
    m_titleLabel->setTextAlignment(ui::TextAlignment::Center);
    m_titleLabel->setText("账户余额");
    addSubview(m_titleLabel);

    m_moneyLabel = std::make_shared<WLabel>();
    m_moneyLabel->setTextAlignment(ui::TextAlignment::Center);
    addSubview(m_moneyLabel);

    m_rechargeButton = ui::Button::make(ui::ButtonType::Custom);
    m_rechargeButton->setTitle("充值", ui::ControlState::Normal);
    m_rechargeButton->setTitleColor(WColorWithHex(0x09BC64), ui::ControlState::Normal);
    m_rechargeButton->titleLabel()->setFont(WSystemFont(14));
    m_rechargeButton->layer().setCornerRadius(4);
    m_rechargeButton->layer().setBorderWidth(1);
    m_rechargeButton->layer().setBorderColor(WColorWithHex(0x09BC64));
    // Only the size matters here; layoutSubviews moves the button but keeps this 200 by 40.
    m_rechargeButton->setFrame({0, 0, 200, 40});
    auto weak = weakSelf<LMAccountView>();
    // The lambda captures this, and the weak guard keeps a tap from reaching a view that has
    // already been released.
    m_rechargeButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { gotoRecharge(); }));
    addSubview(m_rechargeButton);

    m_line = std::make_shared<ui::ImageView>(Stretch::imageWithColor(WColorWithHex(0xCCCCCC)));
    addSubview(m_line);

    // A new coin value and a sign-in change both rerun showBalance, so the amount and the button
    // title never lag behind either.
    m_lifetime += LMAccountManager::sharedInstance()->observeCoin().subscribe(core::guarded(weak, [this](const int&) { showBalance(); }));
    m_lifetime += WUser::sharedInstance()->isLoginedSignal().subscribe(core::guarded(weak, [this](bool) { showBalance(); }));
}

void LMAccountView::showBalance()
{
    // Signed out there is no balance to show or to recharge: the panel asks to sign in.
    const bool signedIn = WUser::sharedInstance()->isLogined();
    if (signedIn) {
        // The amount at 20 points in green, followed by the unit at 14 points in grey, in one
        // attributed string.
        ui::AttributedString text =
            WAttributedString(std::to_string(LMAccountManager::sharedInstance()->coin()), WSystemFont(20), WColorWithHex(0x09BC64));
        text.append(WAttributedString("学习币", WSystemFont(14), WColorWithHexAlpha(0x000000, 0.54)));
        m_moneyLabel->setAttributedText(text);
    } else {
        m_moneyLabel->setAttributedText(WAttributedString("请先登录", WSystemFont(14), WColorWithHexAlpha(0x000000, 0.54)));
    }
    m_rechargeButton->setTitle(signedIn ? "充值" : "登录", ui::ControlState::Normal);
    // The amount's width changes with the number of digits, so layout must rerun to centre it
    // again.
    setNeedsLayout();
}

// It checks the sign-in state at tap time, not the button's title, so a stale title still leads to
// the right screen.
void LMAccountView::gotoRecharge() { URLAction::open(WUser::sharedInstance()->isLogined() ? "lm://recharge" : "lm://login"); }

void LMAccountView::layoutSubviews()
{
    ui::View::layoutSubviews();
    const ui::Rect b = bounds();
    const double w = ui::Screen::main().size().width;
    Sizes::w_sizeToFit(*m_titleLabel);
    Sizes::setCenterX(*m_titleLabel, b.width() / 2);
    // The title's top scales with the screen, 68 points on a 375-point screen; on a 414-point
    // screen it is about 75.
    Sizes::setTop(*m_titleLabel, w / 375 * 68);
    Sizes::w_sizeToFit(*m_moneyLabel);
    Sizes::setCenterX(*m_moneyLabel, b.width() / 2);
    // The amount and then the button are each placed below the one above, so both follow the
    // title's scaled top.
    Sizes::setTop(*m_moneyLabel, Sizes::bottom(*m_titleLabel) + 8);
    Sizes::setCenterX(*m_rechargeButton, b.width() / 2);
    Sizes::setTop(*m_rechargeButton, Sizes::bottom(*m_moneyLabel) + 40);
    // One device pixel, for example 0.5 points at scale 2, so the bottom line stays a hairline on
    // any screen.
    const double pixel = 1 / ui::Screen::main().scale();
    m_line->setFrame({0, b.height() - pixel, b.width(), pixel});
}
