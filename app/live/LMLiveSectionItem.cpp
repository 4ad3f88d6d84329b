/*
 * Builds the two-tab cell and keeps its buttons, underline and red dot in step with the item's
 * observable selectedIndex. A tap writes the button's tag into the item, then animates the
 * underline under that tab. Only when the animation completes does it call didSelectIndex with the
 * index current at that moment. Layout puts the tabs at a quarter and three quarters of the width,
 * a one-pixel line along the bottom, and the dot near the right tab.
 */
#include "app/live/LMLiveSectionItem.h"

#include "app/kit/LMCellAction.h"
#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(WTableViewCell, LMLiveSectionCell);

LMLiveSectionCell::LMLiveSectionCell()
{
    for (int index = 0; index < 2; ++index) {
        auto button = ui::Button::make(ui::ButtonType::Custom);
        button->titleLabel()->setFont(WSystemFont(16));
        button->setTitle(kTitles[index], ui::ControlState::Normal);
        button->setTitleColor(WColorWithGray(173), ui::ControlState::Normal);
        button->setTitleColor(WColorWithHex(0x209C61), ui::ControlState::Selected);
        // The tag is the tab index that the selection observer and buttonAction compare and store.
        button->setTag(index);
        button->addAction(ui::ControlEvent::TouchUpInside, LMCellAction::to<LMLiveSectionCell>([](LMLiveSectionCell& cell, ui::Control& c) {
                              cell.buttonAction(static_cast<ui::Button&>(c));
                          }));
        contentView()->addSubview(button);
        m_buttons.push_back(button);
    }
    m_underline = std::make_shared<ui::View>();
    m_underline->setBackgroundColor(WColorWithHex(0x209C61));
    contentView()->addSubview(m_underline);
    Background::setBackgroundViewsWithColor(*this, ui::Color::white());
    m_line = ui::Layer::make();
    m_line->setBackgroundColor(WColorWithGray(230));
    contentView()->layer().addSublayer(m_line);
    m_redDot = std::make_shared<ui::View>(ui::Rect{0, 0, 8, 8});
    m_redDot->setBackgroundColor(ui::Color::red());
    m_redDot->layer().setCornerRadius(4);
    contentView()->addSubview(m_redDot);
    // The dot starts hidden, before any item is set.
    setHasNew(false);
}

int LMLiveSectionCell::selected() const
{
    auto item = std::dynamic_pointer_cast<LMLiveSectionItem>(tableViewCellItem());
    // Without an item the first tab counts as selected.
    return item ? item->selectedIndex.get() : 0;
}

void LMLiveSectionCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    if (auto section = std::dynamic_pointer_cast<LMLiveSectionItem>(item))
        observeItem(section->selectedIndex, [this](int index) {
            for (const auto& button : m_buttons)
                button->setSelected(button->tag() == index);
        });
    setNeedsLayout();
}

// Example: hasNew true while tab 1 is selected keeps the dot hidden.
void LMLiveSectionCell::setHasNew(bool hasNew) { m_redDot->setHidden(!hasNew || selected() == 1); }

ui::Rect LMLiveSectionCell::underlineFrame() const
{
    const int index = selected();
    // Any index other than 1 puts the 3-point bar under the first button, along the bottom of the
    // content view.
    const auto& button = m_buttons[size_t(index == 1 ? 1 : 0)];
    const double bottom = contentView()->bounds().height();
    return {Sizes::left(*button), bottom - 3, Sizes::width(*button), 3};
}

void LMLiveSectionCell::buttonAction(ui::Button& button)
{
    auto item = std::dynamic_pointer_cast<LMLiveSectionItem>(tableViewCellItem());
    if (!item)
        return;
    item->selectedIndex = button.tag();
    const auto weakItem = std::weak_ptr<LMLiveSectionItem>(item);
    ui::View::animate(0.3, [this] { m_underline->setFrame(underlineFrame()); },
                      core::guarded(weak_from_this(), [this, weakItem](bool) {
                          auto tabs = weakItem.lock();
                          if (!tabs)
                              return;
                          const int index = tabs->selectedIndex.get();
                          if (auto block = tabs->didSelectIndex())
                              block(index);
                          // Opening the notices tab clears the dot.
                          if (index == 1)
                              setHasNew(false);
                      }));
}

void LMLiveSectionCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    Background::layoutBackgroundViews(*this);
    const auto& bounds = contentView()->bounds();
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        auto& button = *m_buttons[i];
        button.sizeToFit();
        Sizes::setCenterY(button, bounds.height() / 2);
        Sizes::setCenterX(button, bounds.width() * (i == 0 ? 0.25 : 0.75));
    }
    m_underline->setFrame(underlineFrame());
    // One device pixel: on a scale-2 screen the line is 0.5 points high.
    const double pixel = 1 / ui::Screen::main().scale();
    m_line->setFrame({0, bounds.height() - pixel, bounds.width(), pixel});
    Sizes::setTop(*m_redDot, 12);
    // The dot's right edge sits at seven eighths of the width, just right of the notices tab
    // centred at three quarters.
    Sizes::setRight(*m_redDot, bounds.width() * 7 / 8);
}
