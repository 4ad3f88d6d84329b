/*
 * Builds the rows of a step-by-step network choice list: a title row that shows a step's name and
 * its current choice, and an options row of buttons three to a line. Both cells bind to observable
 * fields of their items through observeItem, so a change to an item's title, choice or option list
 * redraws the cell. A tap on an option moves the selection to it, writes its title into the linked
 * title item and passes the options item up through handleAction. The options item holds the
 * chosen button only weakly, so rebuilt buttons find the choice again by its title. The two
 * response models map the host's issucc, value and reason fields.
 */
#include "app/live/LMNetworkCells.h"

#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WLabel.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(WTableViewCell, LMNetworkTitleCell);
LM_REGISTER_CLASS(WTableViewCell, LMNetworkBtnCell);

namespace {

// kButtonHeight plus kButtonGap equals kLineHeight (40 + 8 = 48), so the per-line height in
// heightForCount matches the lines that layoutSubviews places.
constexpr double kMargin = 14, kButtonHeight = 40, kButtonGap = 8, kLineHeight = 48;

// One device pixel in points, 0.5 on a 2x screen and 1/3 on a 3x screen, so the bottom line stays
// a single pixel thick.
double hairline() { return 1 / ui::Screen::main().scale(); }

} // namespace

void LMNetworkModel::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("issucc", issucc)("value", value)("reason", reason);
}

void LMNetworkIPModel::mapFields(WMapper& m)
{
    WObject::mapFields(m);
    m("issucc", issucc)("value", value)("reason", reason);
}

// MARK: title row

LMNetworkTitleCell::LMNetworkTitleCell()
{
    setCellBackgroundColor(ui::Color::white());
    m_titleLabel = std::make_shared<WLabel>();
    m_titleLabel->setFont(WSystemFont(14));
    m_titleLabel->setTextColor(WColorWithHex(0x222222));
    m_choiceLabel = std::make_shared<WLabel>();
    m_choiceLabel->setFont(WSystemFont(14));
    m_choiceLabel->setTextColor(WColorWithHex(0x09BC64));
    m_bottomLine = std::make_shared<ui::View>();
    m_bottomLine->setBackgroundColor(WColorWithHex(0xE1E1E1));
    contentView()->addSubview(m_titleLabel);
    contentView()->addSubview(m_choiceLabel);
    contentView()->addSubview(m_bottomLine);
}

void LMNetworkTitleCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMNetworkTitleCellItem>(item);
    if (!row)
        return;
    // Each text change marks the cell for layout, because layoutSubviews sizes the labels to their
    // new text with sizeToFit.
    observeItem(row->title, [this](const std::string& text) {
        m_titleLabel->setText(text);
        setNeedsLayout();
    });
    observeItem(row->selectedBtn, [this](const std::string& text) {
        m_choiceLabel->setText(text);
        setNeedsLayout();
    });
    // The bottom line hides while the step is open, so the title row runs straight into its
    // options row.
    observeItem(row->selected, [this](bool selected) { m_bottomLine->setHidden(selected); });
}

void LMNetworkTitleCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect box = contentView()->bounds();
    m_titleLabel->sizeToFit();
    Sizes::setLeft(*m_titleLabel, kMargin);
    Sizes::setCenterY(*m_titleLabel, box.height() / 2);
    m_choiceLabel->sizeToFit();
    Sizes::setRight(*m_choiceLabel, box.width() - kMargin);
    Sizes::setCenterY(*m_choiceLabel, box.height() / 2);
    m_bottomLine->setFrame({0, box.height() - hairline(), box.width(), hairline()});
}

// MARK: options

NetworkBtn::NetworkBtn()
{
    setClipsToBounds(true);
    titleLabel()->setFont(WSystemFont(14));
    setTitleColor(WColorWithHex(0x666666), ui::ControlState::Normal);
    setTitleColor(WColorWithHex(0x09BC64), ui::ControlState::Selected);
    // Drawn rather than shipped: a rounded frame that turns green when chosen.
    setBackgroundImage(Stretch::imageWithColor(ui::Color::white()), ui::ControlState::Normal);
    setBackgroundImage(Stretch::imageWithColor(WColorWithHex(0xEFFAF4)), ui::ControlState::Selected);
    layer().setCornerRadius(3);
    layer().setBorderWidth(1);
    // Calls the override so the initial grey border color is set, since it is applied only in
    // setSelected.
    setSelected(false);
}

// Overridden because the border color has no per-state setter; the background image and title
// color already switch by state in the base button.
void NetworkBtn::setSelected(bool selected)
{
    ui::Button::setSelected(selected);
    layer().setBorderColor(selected ? WColorWithHex(0x09BC64) : WColorWithHex(0xD9D9D9));
}

// The height comes from whole groups of three plus one more line when there is any title, plus 20
// points: 2 titles give 48 * 1 + 20 = 68, and 5 titles give 48 * 2 + 20 = 116.
double LMNetworkBtnCellItem::heightForCount(size_t count) { return kLineHeight * double(count / 3 + (count > 0 ? 1 : 0)) + 20; }

double LMNetworkBtnCellItem::heightForTableView(ui::TableView&) { return heightForCount(btnTitles.get().size()); }

LMNetworkBtnCell::LMNetworkBtnCell()
{
    setCellBackgroundColor(ui::Color::white());
    m_bottomLine = std::make_shared<ui::View>();
    m_bottomLine->setBackgroundColor(WColorWithHex(0xE1E1E1));
    contentView()->addSubview(m_bottomLine);
}

void LMNetworkBtnCell::setTableViewCellItem(const std::shared_ptr<WTableViewCellItem>& item)
{
    WTableViewCell::setTableViewCellItem(item);
    auto row = std::dynamic_pointer_cast<LMNetworkBtnCellItem>(item);
    if (!row)
        return;
    observeItem(row->btnTitles, [this](const std::vector<std::string>& titles) {
        // An empty list keeps the buttons already shown; prepareForReuse is what removes them when
        // the cell is reused.
        if (!titles.empty())
            makeButtons(titles);
    });
}

void LMNetworkBtnCell::makeButtons(const std::vector<std::string>& titles)
{
    // Old buttons go first, so a repeated title update does not stack a second set of buttons.
    removeButtons();
    auto row = std::dynamic_pointer_cast<LMNetworkBtnCellItem>(tableViewCellItem());
    // The choice is matched by title, because the item keeps the chosen button only weakly and the
    // old buttons have just been dropped.
    const auto chosen = row ? row->selectedBtn.lock() : nullptr;
    const std::string chosenTitle = chosen ? chosen->titleForState(ui::ControlState::Normal).value_or("") : std::string();
    for (const auto& title : titles) {
        auto button = std::make_shared<NetworkBtn>();
        button->setTitle(title, ui::ControlState::Normal);
        // The action holds the cell weakly: the cell owns its buttons, so a strong capture would
        // form a cycle of cell, button and action.
        const auto weak = weakSelf<LMNetworkBtnCell>();
        button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& control) {
            if (auto cell = weak.lock())
                cell->btnSelect(static_cast<NetworkBtn&>(control));
        });
        // A row shown again keeps its choice.
        if (row && !chosenTitle.empty() && title == chosenTitle) {
            button->setSelected(true);
            // Points the item's weak selection at the new button, so the next tap deselects this
            // button rather than one that is gone.
            row->selectedBtn = button;
        }
        contentView()->addSubview(button);
        m_buttons.push_back(button);
    }
    setNeedsLayout();
}

void LMNetworkBtnCell::removeButtons()
{
    for (const auto& button : m_buttons)
        button->removeFromSuperview();
    m_buttons.clear();
}

void LMNetworkBtnCell::prepareForReuse()
{
    WTableViewCell::prepareForReuse();
    // Drops the buttons so a reused cell does not show the previous item's options before its new
    // titles arrive.
    removeButtons();
}

void LMNetworkBtnCell::layoutSubviews()
{
    WTableViewCell::layoutSubviews();
    const ui::Rect box = contentView()->bounds();
    const double width = (ui::Screen::main().bounds().width() - 44) / 3;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const double left = kMargin + double(i % 3) * (width + kButtonGap);
        const double top = kButtonGap + double(i / 3) * (kButtonHeight + kButtonGap);
        m_buttons[i]->setFrame({left, top, width, kButtonHeight});
    }
    m_bottomLine->setFrame({0, box.height() - hairline(), box.width(), hairline()});
}

void LMNetworkBtnCell::btnSelect(NetworkBtn& button)
{
    auto row = std::dynamic_pointer_cast<LMNetworkBtnCellItem>(tableViewCellItem());
    if (!row)
        return;
    auto previous = row->selectedBtn.lock();
    // A second tap on the chosen option does nothing, so an option can't be deselected and no
    // repeated action is sent.
    if (previous.get() == &button)
        return;
    if (previous)
        previous->setSelected(false);
    button.setSelected(true);
    // shared_from_this yields the owning pointer for the weak selection; it needs the button to be
    // held by a shared_ptr, which makeButtons ensures.
    row->selectedBtn = std::static_pointer_cast<NetworkBtn>(button.shared_from_this());
    if (row->titleItem)
        row->titleItem->selectedBtn.set(button.titleForState(ui::ControlState::Normal).value_or(""));
    // Passes the options item up so the controller can react to the new choice; the info string is
    // empty.
    handleAction(core::Value(std::static_pointer_cast<WTableViewCellItem>(row)), "");
}
