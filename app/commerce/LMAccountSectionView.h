#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Lifetime.h"
#include "platform/core/Observable.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

// The coin account's two tabs, "充值记录" (type 0) and "消费记录" (type 1), with a green bar
// under the selected one. Main thread only.
class LMAccountSectionView : public ui::View {
public:
    static std::shared_ptr<LMAccountSectionView> create();

    uint64_t type() const { return m_type.get(); }
    void setType(uint64_t type) { m_type.set(type); }
    core::Signal<uint64_t> observeType() const { return m_type; }

    void rechargeAction() { setType(0); }
    void buyAction() { setType(1); }

    const std::shared_ptr<ui::ImageView>& line() const { return m_line; }
    const std::shared_ptr<ui::ImageView>& bottomLine() const { return m_bottomLine; }
    const std::shared_ptr<ui::Button>& rechargeButton() const { return m_rechargeButton; }
    const std::shared_ptr<ui::Button>& buyButton() const { return m_buyButton; }

    void layoutSubviews() override;

private:
    void init();
    // The selected button, its title green and the bar under it.
    void showType(uint64_t type);

    std::shared_ptr<ui::ImageView> m_line, m_bottomLine;
    std::shared_ptr<ui::Button> m_rechargeButton, m_buyButton;
    core::Observable<uint64_t> m_type{0};
    core::Lifetime m_lifetime;
};
