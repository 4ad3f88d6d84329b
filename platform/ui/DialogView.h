#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class Transition;

// What alerts and action sheets share: a list of button titles with a cancel index, a dimmed
// cover over the whole window with a panel of buttons on it, one click at most per showing,
// then the dialog goes away. Subclasses build and place the panel and tell their delegates.
// While shown a dialog is kept alive (and listed by visibleDialogs()) even if nobody else holds
// it; a process reset forgets the list. Main thread only.
class DialogView : public View {
public:
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return int(m_titles.size()); }
    // "" for a bad index.
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return m_cancelIndex; }
    void setCancelButtonIndex(int index);
    // The first button other than the cancel one, or -1.
    int firstOtherButtonIndex() const;
    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title);

    bool isVisible() const { return m_visible; }
    // A tap on a button as the user makes it: the click is told once, then the dialog goes away
    // (animated). Nothing happens when it is not shown or a button was already clicked.
    void tapButtonAtIndex(int index);
    // Goes away without a click being told (the will/did-dismiss calls still come).
    void dismissWithClickedButtonIndex(int index, bool animated);
    // The view of a button while shown (null for a bad index).
    std::shared_ptr<View> buttonViewAtIndex(int index) const;

    static std::vector<std::shared_ptr<DialogView>> visibleDialogs();

    void layoutSubviews() override;

protected:
    explicit DialogView(const Rect& frame = {});

    // Covers host (the key window when null) and fades in.
    void present(std::shared_ptr<View> host);
    // The panel the subclass fills; its buttons are made from the titles by the base.
    const std::shared_ptr<View>& panel() const { return m_panel; }
    const std::vector<std::shared_ptr<Button>>& buttons() const { return m_buttons; }
    // Places the panel and its contents inside bounds.
    virtual void layoutPanel(const Rect& bounds) = 0;
    // A touch on the cover outside the panel; the default does nothing.
    virtual void coverTapped() {}
    // The delegate calls.
    virtual void willPresent() {}
    virtual void didPresent() {}
    virtual void clickedButton(int index) {}
    virtual void willDismiss(int index) {}
    virtual void didDismiss(int index) {}
    // Styles a button made from a title.
    virtual void styleButton(Button& button, int index) {}

    // The layout both kinds share. The panel: grey, with rounded corners; its grey shows between
    // the buttons as hairlines.
    void stylePanel();
    // The buttons other than the cancel one, in order.
    std::vector<std::shared_ptr<Button>> otherButtons() const;
    // Stacks the buttons in a column of the given width from y down, a hairline over each but a
    // first one at the very top; answers the y under the last.
    static double stackButtons(const std::vector<std::shared_ptr<Button>>& column, double y, double width, double rowHeight);

private:
    void rebuildButtons();

    std::string m_title;
    std::vector<std::string> m_titles;
    int m_cancelIndex = -1;
    std::shared_ptr<View> m_panel;
    std::vector<std::shared_ptr<Button>> m_buttons;
    bool m_visible = false;
    bool m_clicked = false;
    std::shared_ptr<Transition> m_fade;
};

} // namespace ui
