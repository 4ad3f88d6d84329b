#pragma once

#include <memory>

#include "app/kit/WLabel.h"
#include "platform/core/Lifetime.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

// The coin account's balance panel: "账户余额", the live balance, and the button to recharge;
// signed out, "请先登录" and a button that opens the sign-in.
// Sizes follow the screen's width against a 375-point design. Main thread only.
class LMAccountView : public ui::View {
public:
    static std::shared_ptr<LMAccountView> create();

    const std::shared_ptr<WLabel>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<WLabel>& moneyLabel() const { return m_moneyLabel; }
    const std::shared_ptr<ui::Button>& rechargeButton() const { return m_rechargeButton; }

    // Opens the recharge screen, or the sign-in while signed out.
    void gotoRecharge();
    void layoutSubviews() override;

private:
    void init();
    void showBalance();

    std::shared_ptr<WLabel> m_titleLabel, m_moneyLabel;
    std::shared_ptr<ui::Button> m_rechargeButton;
    std::shared_ptr<ui::ImageView> m_line;
    core::Lifetime m_lifetime;
};
