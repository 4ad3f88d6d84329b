/*
 * Builds the records screen's two-tab header: a recharge tab and a consumption tab, a grey
 * hairline along the bottom, and a green underline under the selected tab. A tap calls the tab's
 * action. The selected state and the underline follow each value of m_type through showType.
 * layoutSubviews splits the width between the tabs and puts the underline back under whichever tab
 * is selected.
 */
#include "app/commerce/LMAccountSectionView.h"

#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Guard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

std::shared_ptr<LMAccountSectionView> LMAccountSectionView::create()
{
    auto view = std::make_shared<LMAccountSectionView>();
    view->init();
    return view;
}

void LMAccountSectionView::init()
{
    setBackgroundColor(ui::Color::white());
    auto weak = weakSelf<LMAccountSectionView>();
    // weak is captured by reference, which holds because the lambda runs only inside init.
    auto tab = [&](const char* title, void (LMAccountSectionView::*action)()) {
        auto button = ui::Button::make(ui::ButtonType::Custom);
        button->setTitle(title, ui::ControlState::Normal);
        button->titleLabel()->setFont(WSystemFont(14));
        button->setTitleColor(WColorWithHexAlpha(0x000000, 0.54), ui::ControlState::Normal);
        button->setTitleColor(WColorWithHex(0x09BC64), ui::ControlState::Selected);
        button->sizeToFit();
        // A member-function pointer lets both tabs share one setup; the guard skips the call once
        // the view is gone.
        button->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this, action](ui::Control&) { (this->*action)(); }));
        addSubview(button);
        return button;
    };
    m_rechargeButton = tab("充值记录", &LMAccountSectionView::rechargeAction);
    m_buyButton = tab("消费记录", &LMAccountSectionView::buyAction);
    m_line = std::make_shared<ui::ImageView>(Stretch::imageWithColor(WColorWithHex(0xCCCCCC)));
    addSubview(m_line);
    m_bottomLine = std::make_shared<ui::ImageView>(Stretch::imageWithColor(WColorWithHex(0x09BC64)));
    // The underline is 8 points narrower than the recharge title's fitted width, taken before
    // layout widens the buttons.
    m_bottomLine->setFrame({0, 0, Sizes::width(*m_rechargeButton) - 8, 2});
    addSubview(m_bottomLine);
    m_lifetime += m_type.subscribe(core::guarded(weak, [this](const uint64_t& type) { showType(type); }));
}

void LMAccountSectionView::showType(uint64_t type)
{
    // A value above 1 leaves the tabs as they are.
    if (type > 1)
        return;
    m_rechargeButton->setSelected(type == 0);
    m_buyButton->setSelected(type == 1);
    Sizes::setCenterX(*m_bottomLine, Sizes::centerX(type == 0 ? *m_rechargeButton : *m_buyButton));
}

void LMAccountSectionView::layoutSubviews()
{
    ui::View::layoutSubviews();
    const ui::Rect b = bounds();
    // Each tab takes a tap anywhere in its half, its title centred there.
    m_rechargeButton->setFrame({0, 0, b.width() / 2, b.height()});
    m_buyButton->setFrame({b.width() / 2, 0, b.width() / 2, b.height()});
    const double pixel = 1 / ui::Screen::main().scale();
    m_line->setFrame({0, b.height() - pixel, b.width(), pixel});
    Sizes::setBottom(*m_bottomLine, b.height());
    // The underline is centred again after the buttons get their frames, since showType may have
    // placed it under an earlier, title-sized frame.
    Sizes::setCenterX(*m_bottomLine, Sizes::centerX(m_buyButton->isSelected() ? *m_buyButton : *m_rechargeButton));
}
