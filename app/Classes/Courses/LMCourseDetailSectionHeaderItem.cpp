/*
 * Builds the tab strip's cell (a button per title, a green underline and a grey hairline) and
 * drives a tab switch. A tap records the new index on the item, the item's setSelectedIndex asks
 * the visible cell to slide the underline, and didSelectIndex is called only when that slide
 * finishes. Each button follows the item's selectedIndex through a subscription that sets its
 * selected state. The buttons are rebuilt only when the item or its titles change.
 */
#include "app/Classes/Courses/LMCourseDetailSectionHeaderItem.h"

#include "app/kit/LMCellAction.h"
#include "app/kit/UITableViewCell+Background.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(WTableViewCell, LMCourseDetailSectionHeaderCell);

void LMCourseDetailSectionHeaderItem::setSelectedIndex(int index)
{
    // Stored before animating, so the subscribed buttons update and the slide's completion reads
    // the new value. With no cell showing the strip, nothing calls didSelectIndex.
    selectedIndex.set(index);
    if (auto cell = std::dynamic_pointer_cast<LMCourseDetailSectionHeaderCell>(tableViewCell()))
        cell->actionAnimation(index);
}

LMCourseDetailSectionHeaderCell::LMCourseDetailSectionHeaderCell()
{
    // The underline is the green view. The grey hairline is a plain layer along the bottom.
    Background::setBackgroundViewsWithColor(*this, ui::Color::white());
    m_bottomLine = std::make_shared<ui::View>();
    m_bottomLine->setBackgroundColor(WColorWithHex(0x09BC64));
    m_line = ui::Layer::make();
    m_line->setBackgroundColor(WColorWithGray(230));
    contentView()->addSubview(m_bottomLine);
    contentView()->layer().addSublayer(m_line);
}

void LMCourseDetailSectionHeaderCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto strip = std::dynamic_pointer_cast<LMCourseDetailSectionHeaderItem>(item);
    if (!strip)
        return;
    // Rebuilds the buttons whenever the titles change.
    observeItem(strip->buttonTitles, [this](const std::vector<std::string>& titles) { rebuild(titles); });
}

void LMCourseDetailSectionHeaderCell::rebuild(const std::vector<std::string>& titles)
{
    auto strip = std::dynamic_pointer_cast<LMCourseDetailSectionHeaderItem>(tableViewCellItem());
    // The strip shown again after a reload keeps its buttons: a quick tap on one still lands.
    if (strip && m_builtFor.lock() == strip && titles == m_titles)
        return;
    // Held weakly, so the cell does not keep the item alive; the check above compares identity
    // through lock.
    m_builtFor = strip;
    m_titles = titles;
    // Old subscriptions go with the old buttons, so m_selections and m_buttons stay matched by
    // index.
    m_selections.clear();
    for (auto& button : m_buttons)
        button->removeFromSuperview();
    m_buttons.clear();
    m_btnTotalWidth = 0;
    for (size_t i = 0; i < titles.size(); ++i) {
        auto button = ui::Button::make(ui::ButtonType::Custom);
        // Both states show the same title; only the colour marks the selected tab.
        for (unsigned state : {unsigned(ui::ControlState::Normal), unsigned(ui::ControlState::Selected)})
            button->setTitle(titles[i], state);
        button->titleLabel()->setFont(WSystemFont(15));
        button->setTitleColor(WColorWithGray(34), ui::ControlState::Normal);
        button->setTitleColor(WColorWithHex(0x09BC64), ui::ControlState::Selected);
        // Taps go to buttonAction, which finds the tab by comparing the tapped button's address
        // against m_buttons.
        button->addAction(ui::ControlEvent::TouchUpInside,
                          LMCellAction::to<LMCourseDetailSectionHeaderCell>([](LMCourseDetailSectionHeaderCell& cell, ui::Control& c) {
                              cell.buttonAction(static_cast<ui::Button&>(c));
                          }));
        button->sizeToFit();
        // The total is kept so that layout can share the rest of the screen width out as gaps.
        m_btnTotalWidth += Sizes::width(*button);
        contentView()->addSubview(button);
        // Without a strip item the buttons are built but never marked selected.
        if (strip)
            m_selections.push_back(strip->selectedIndex.subscribe(core::guarded(std::weak_ptr(button), [i](auto& b, int selected) {
                b.setSelected(selected == int(i));
            })));
        m_buttons.push_back(std::move(button));
    }
    setNeedsLayout();
}

void LMCourseDetailSectionHeaderCell::buttonAction(ui::Button& button)
{
    auto strip = std::dynamic_pointer_cast<LMCourseDetailSectionHeaderItem>(tableViewCellItem());
    // A button not found in m_buttons, or a null strip, does nothing.
    for (size_t i = 0; strip && i < m_buttons.size(); ++i)
        if (m_buttons[i].get() == &button) {
            // The tab shown already: nothing to switch to, and the reload its report would bring
            // replaces the strip and the rows under the finger.
            if (int(i) != strip->selectedIndex.get())
                strip->setSelectedIndex(int(i));
            return;
        }
}

void LMCourseDetailSectionHeaderCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    Background::layoutBackgroundViews(*this);
    const ui::Rect b = contentView()->bounds();
    if (!m_buttons.empty()) {
        // Each button gets one gap on each side, and adjacent gaps add up to 2*gap. Example:
        // screen 375, buttons 60 and 45 wide, so gap = 270/4 = 67.5. The buttons sit at 67.5 and
        // 262.5, and 67.5 is left after the last. The screen width is used, not the cell's.
        const double gap = (ui::Screen::main().size().width - m_btnTotalWidth) / (2 * double(m_buttons.size()));
        double left = gap;
        for (auto& button : m_buttons) {
            Sizes::setLeft(*button, left);
            Sizes::setCenterY(*button, b.height() / 2);
            left = Sizes::right(*button) + 2 * gap;
        }
    }
    auto strip = std::dynamic_pointer_cast<LMCourseDetailSectionHeaderItem>(tableViewCellItem());
    // With no item the underline goes under the first tab. An index outside the buttons leaves it
    // where it was.
    const int selected = strip ? strip->selectedIndex.get() : 0;
    if (selected >= 0 && selected < int(m_buttons.size())) {
        const auto& button = m_buttons[size_t(selected)];
        m_bottomLine->setFrame({Sizes::left(*button), b.height() - 3, Sizes::width(*button), 3});
    }
    // One physical pixel: a scale of 2 gives 0.5 points.
    const double hairline = 1 / ui::Screen::main().scale();
    m_line->setFrame({0, b.height() - hairline, b.width(), hairline});
}

void LMCourseDetailSectionHeaderCell::actionAnimation(int index)
{
    // An index with no button gets no slide, and so no report.
    if (index < 0 || index >= int(m_buttons.size()))
        return;
    // Lays out first, so the button's frame is current before the target is read.
    layoutIfNeeded();
    const auto& button = m_buttons[size_t(index)];
    const ui::Rect target{Sizes::left(*button), contentView()->bounds().height() - 3, Sizes::width(*button), 3};
    // Weak, so a slide still running after the row is gone keeps nothing alive; a lost item means
    // no report.
    auto strip = std::weak_ptr(std::dynamic_pointer_cast<LMCourseDetailSectionHeaderItem>(tableViewCellItem()));
    ui::View::animate(0.3, [line = m_bottomLine, target] { line->setFrame(target); }, [strip](bool finished) {
        // A slide cut short by another tab's reports nothing: that one's reports the choice, and
        // a report now would reload the rows and the strip under the finger twice.
        if (!finished)
            return;
        auto item = strip.lock();
        if (item && item->didSelectIndex)
            item->didSelectIndex(item->selectedIndex.get());
    });
}
