/*
 * Keeps button titles and a cancel index, and rebuilds one Button per title inside a clipped panel
 * that sits on a dimmed cover view. present adds the dialog to a process-wide list, installs a
 * cover tap recognizer on the first showing, fades in, and then calls didPresent. A button's
 * TouchUpInside goes through tapButtonAtIndex, which allows one click per showing and then calls
 * dismissWithClickedButtonIndex. That call fades the dialog out, removes it from its host and from
 * the list, and calls didDismiss. The m_visible and m_clicked flags gate every step, so repeated
 * taps, presents or dismissals do nothing.
 */
#include "platform/ui/DialogView.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/ProcessState.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Transition.h"
#include "platform/ui/TapGuard.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
constexpr core::Seconds kFade = 0.2;
// The gap left between stacked buttons; the panel's grey shows through it.
constexpr double kHairline = 0.5;

struct ShownDialogs {
    std::vector<std::shared_ptr<DialogView>> list;
};
std::vector<std::shared_ptr<DialogView>>& shownDialogs()
{
    // The list holds shared pointers, so a shown dialog stays alive with no other owner.
    return core::ProcessLocal<ShownDialogs>::get().list;
}
} // namespace

DialogView::DialogView(const Rect& frame) : View(frame), m_panel(std::make_shared<View>())
{
    setBackgroundColor(Color::gray(0, 0.4));
    // The flexible mask keeps the cover sized to its host when the host resizes.
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    m_panel->setClipsToBounds(true);
    addSubview(m_panel);
}

int DialogView::addButtonWithTitle(const std::string& title)
{
    LM_ASSERT_MAIN();
    m_titles.push_back(title);
    rebuildButtons();
    // Each add rebuilds every button view; the returned index is the title's position, 0 for the
    // first.
    return int(m_titles.size()) - 1;
}

std::string DialogView::buttonTitleAtIndex(int index) const
{
    LM_ASSERT_MAIN();
    return index >= 0 && index < numberOfButtons() ? m_titles[size_t(index)] : std::string();
}

void DialogView::setCancelButtonIndex(int index)
{
    LM_ASSERT_MAIN();
    // Checked against the titles added so far: setting index 1 before a second title exists leaves
    // -1.
    m_cancelIndex = index >= 0 && index < numberOfButtons() ? index : -1;
    rebuildButtons();
}

void DialogView::stylePanel()
{
    m_panel->setBackgroundColor(Color::gray(0.8));
    m_panel->layer().setCornerRadius(12);
}

std::vector<std::shared_ptr<Button>> DialogView::otherButtons() const
{
    std::vector<std::shared_ptr<Button>> others;
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (int(i) != m_cancelIndex)
            others.push_back(m_buttons[i]);
    return others;
}

double DialogView::stackButtons(const std::vector<std::shared_ptr<Button>>& column, double y, double width, double rowHeight)
{
    for (const auto& button : column) {
        // A column starting at y 0 gets no hairline over its first button: with rowHeight 44,
        // three buttons land at 0, 44.5 and 89, and 133 is returned.
        if (y > 0)
            y += kHairline;
        button->setFrame({0, y, width, rowHeight});
        y += rowHeight;
    }
    return y;
}

int DialogView::firstOtherButtonIndex() const
{
    LM_ASSERT_MAIN();
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != m_cancelIndex)
            return i;
    // -1 when there are no buttons or only the cancel one.
    return -1;
}

void DialogView::setTitle(const std::string& title)
{
    LM_ASSERT_MAIN();
    m_title = title;
    setNeedsLayout();
}

std::shared_ptr<View> DialogView::buttonViewAtIndex(int index) const
{
    LM_ASSERT_MAIN();
    return index >= 0 && index < int(m_buttons.size()) ? m_buttons[size_t(index)] : nullptr;
}

std::vector<std::shared_ptr<DialogView>> DialogView::visibleDialogs()
{
    // Returned by value, so a dialog dismissing while the caller walks the result does not change
    // it.
    return shownDialogs();
}

void DialogView::rebuildButtons()
{
    for (auto& b : m_buttons)
        b->removeFromSuperview();
    m_buttons.clear();
    // The buttons reach the dialog only through a weak pointer, so the panel's buttons make no
    // reference cycle back to it.
    std::weak_ptr<View> weak = selfPtr();
    for (size_t i = 0; i < m_titles.size(); ++i) {
        auto b = Button::make(ButtonType::System);
        b->setTitle(m_titles[i], ControlState::Normal);
        b->setBackgroundColor(Color::white());
        b->setBackgroundImage(Image::filled(Color::gray(0.85)), ControlState::Highlighted);
        styleButton(*b, int(i));
        // i is captured by value, so each button reports its own index.
        b->addAction(ControlEvent::TouchUpInside, core::guarded(weak, [this, i](Control&) { tapButtonAtIndex(int(i)); }));
        m_panel->addSubview(b);
        m_buttons.push_back(b);
    }
    setNeedsLayout();
}

void DialogView::layoutSubviews()
{
    View::layoutSubviews();
    layoutPanel(bounds());
}

void DialogView::present(std::shared_ptr<View> host)
{
    if (m_visible)
        return;
    if (!host)
        host = Window::keyWindow();
    auto self = std::static_pointer_cast<DialogView>(selfPtr());
    m_visible = true;
    m_clicked = false;
    shownDialogs().push_back(self);
    // Added only on the first showing, so repeated presents do not stack recognizers.
    if (gestureRecognizers().empty()) {
        std::weak_ptr<DialogView> weak = self;
        addGestureRecognizer(std::make_shared<TapGestureRecognizer>(core::guarded(weak, [this](GestureRecognizer& g) {
            // Taps inside the panel are ignored; only a tap on the cover outside it reaches
            // coverTapped.
            if (g.state() == GestureRecognized && !m_panel->pointInside(g.locationInView(m_panel.get())))
                coverTapped();
        })));
    }
    rebuildButtons();
    // With no host and no key window, the dialog is listed and visible but is in no view tree.
    if (host) {
        setFrame(host->bounds());
        host->addSubview(self);
    }
    TapGuard::shared().layerCame(*this, true);
    willPresent();
    // Starts invisible, so the fade runs from 0 to 1.
    setAlpha(0);
    // No touch lands anywhere until it has appeared: a second tap of the finger that opened it
    // would otherwise pick a button the person never saw.
    AnimationOptions options;
    options.blocksAllTouches = true;
    View::animate(kFade, 0, options, [&] { setAlpha(1); }, core::guarded(std::weak_ptr<DialogView>(self), [this](bool) {
                      // A dismissal during the fade-in clears m_visible, so didPresent is skipped.
                      if (m_visible)
                          didPresent();
                  }));
}

void DialogView::tapButtonAtIndex(int index)
{
    LM_ASSERT_MAIN();
    if (!m_visible || m_clicked || index < 0 || index >= numberOfButtons())
        return;
    // Keeps the dialog alive through clickedButton, which may drop the caller's last reference.
    auto keep = selfPtr();
    // Set before clickedButton, so a tap made from inside it returns early.
    m_clicked = true;
    clickedButton(index);
    dismissWithClickedButtonIndex(index, true);
}

void DialogView::dismissWithClickedButtonIndex(int index, bool animated)
{
    LM_ASSERT_MAIN();
    if (!m_visible)
        return;
    auto self = std::static_pointer_cast<DialogView>(selfPtr());
    // Cleared first, so a second dismissal during the fade returns at once; m_clicked blocks any
    // later button tap.
    m_visible = false;
    m_clicked = true;
    willDismiss(index);
    // The list of shown dialogs keeps it alive while it fades.
    std::weak_ptr<DialogView> weak = self;
    m_fade = Transition::start(animated, kFade, [this] { setAlpha(0); }, core::guarded(weak, [this, index] {
        // me holds the dialog while it is erased from the list, which may have held the last
        // reference, so didDismiss still runs on a live object.
        auto me = std::static_pointer_cast<DialogView>(selfPtr());
        removeFromSuperview();
        std::erase(shownDialogs(), me);
        didDismiss(index);
    }));
}

} // namespace ui
