/*
 * Builds an action sheet on DialogView. initWithTitle adds the destructive button, then the
 * others, then cancel, so their indices follow that order. layoutPanel puts the title and the
 * other buttons in the panel and sets the cancel button apart beneath it at the bottom edge. The
 * DialogView hooks forward each presentation, click and dismissal event to the weakly held
 * delegate, which is locked anew each time and skipped when it is gone.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/core/Assert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
// kMargin is the gap around the panel and the cancel button; kRow is the height of each button
// row.
constexpr double kMargin = 8;
constexpr double kRow = 57;
} // namespace

ActionSheet::ActionSheet(const std::string& title, std::weak_ptr<ActionSheetDelegate> delegate,
                         const std::string& cancelButtonTitle, const std::string& destructiveButtonTitle,
                         const std::vector<std::string>& otherButtonTitles)
{
    initWithTitle(title, std::move(delegate), cancelButtonTitle, destructiveButtonTitle, otherButtonTitles);
}

void ActionSheet::initWithTitle(const std::string& title, std::weak_ptr<ActionSheetDelegate> delegate,
                                const std::string& cancelButtonTitle, const std::string& destructiveButtonTitle,
                                const std::vector<std::string>& otherButtonTitles)
{
    LM_ASSERT_MAIN();
    setTitle(title);
    m_delegate = std::move(delegate);
    // Added first, so the destructive button gets index 0; without a title, m_destructiveIndex
    // stays -1 and matches no button.
    if (!destructiveButtonTitle.empty())
        m_destructiveIndex = addButtonWithTitle(destructiveButtonTitle);
    for (auto& t : otherButtonTitles)
        addButtonWithTitle(t);
    // Added last; with a destructive title and two others, cancel gets index 3.
    if (!cancelButtonTitle.empty())
        setCancelButtonIndex(addButtonWithTitle(cancelButtonTitle));
}

void ActionSheet::showInView(const std::shared_ptr<View>& view)
{
    LM_ASSERT_MAIN();
    // With no view, a null host is passed to present.
    std::shared_ptr<View> host = view ? view->window() : nullptr;
    // It covers the window but belongs to the view: its buttons take the view's tint.
    if (view)
        setTintColor(view->tintColor());
    present(host);
}

void ActionSheet::styleButton(Button& button, int index)
{
    const bool destructive = index == m_destructiveIndex;
    if (destructive)
        button.setTitleColor(Color::red(), ControlState::Normal);
    // Only the cancel button's title is bold; every button uses size 20.
    button.titleLabel()->setFont(index == cancelButtonIndex() ? Font::boldSystemFont(20) : Font::systemFont(20));
}

void ActionSheet::layoutPanel(const Rect& bounds)
{
    stylePanel();
    auto p = panel();
    // The panel and the cancel button both span the bounds less one margin on each side.
    const double width = bounds.width() - 2 * kMargin;
    double y = 0;
    if (!title().empty()) {
        // The label is created once and reused on later layouts; only its text and frame are
        // refreshed.
        if (!m_titleLabel) {
            m_titleLabel = std::make_shared<Label>();
            m_titleLabel->setFont(Font::systemFont(13));
            m_titleLabel->setTextColor(Color::gray(0.56));
            m_titleLabel->setTextAlignment(TextAlignment::Center);
            m_titleLabel->setNumberOfLines(0);
            m_titleLabel->setBackgroundColor(Color::white());
            p->addSubview(m_titleLabel);
        }
        m_titleLabel->setText(title());
        // The height is the fitted text height (at the width less 32) plus 28 of padding; 40 of
        // text gives a 68-high title.
        const double h = m_titleLabel->sizeThatFits({width - 32, kUnlimited}).height + 28;
        m_titleLabel->setFrame({0, 0, width, h});
        y = h;
    }
    // stackButtons returns the y below the last row, which becomes the panel's height.
    y = stackButtons(otherButtons(), y, width, kRow);
    double bottom = bounds.height() - kMargin;
    if (auto cancel = buttonViewAtIndex(cancelButtonIndex())) {
        // The cancel button sits apart, under the panel, in the dialog's own coordinates.
        if (cancel->superview().get() != this) {
            addSubview(cancel);
            cancel->layer().setCornerRadius(12);
        }
        cancel->setFrame({kMargin, bottom - kRow, width, kRow});
        // The bottom moves up by one row plus one margin (65) so the panel sits above the cancel
        // button.
        bottom -= kRow + kMargin;
    }
    // With bounds 600 high: bottom starts at 592, the cancel button spans 535 to 592, bottom
    // becomes 527, and the panel ends there.
    p->setFrame({kMargin, bottom - y, width, y});
}

void ActionSheet::coverTapped()
{
    // A tap on the cover acts exactly like tapping the cancel button.
    tapButtonAtIndex(cancelButtonIndex());
}

void ActionSheet::willPresent()
{
    if (auto d = delegate())
        d->willPresentActionSheet(*this);
}

void ActionSheet::didPresent()
{
    if (auto d = delegate())
        d->didPresentActionSheet(*this);
}

void ActionSheet::clickedButton(int index)
{
    if (auto d = delegate())
        d->actionSheet_clickedButtonAtIndex(*this, index);
}

void ActionSheet::willDismiss(int index)
{
    if (auto d = delegate())
        d->actionSheet_willDismissWithButtonIndex(*this, index);
}

void ActionSheet::didDismiss(int index)
{
    if (auto d = delegate())
        d->actionSheet_didDismissWithButtonIndex(*this, index);
}

} // namespace ui
