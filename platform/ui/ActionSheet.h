#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DialogView.h"

namespace ui {

class ActionSheet;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheet_clickedButtonAtIndex(ActionSheet&, int buttonIndex) {}
    virtual void willPresentActionSheet(ActionSheet&) {}
    virtual void didPresentActionSheet(ActionSheet&) {}
    virtual void actionSheet_willDismissWithButtonIndex(ActionSheet&, int buttonIndex) {}
    virtual void actionSheet_didDismissWithButtonIndex(ActionSheet&, int buttonIndex) {}
};

// A column of choices rising from the bottom of the window: an optional title, a destructive
// button (red, index 0) when given, the other buttons, and the cancel button (last, set apart).
// A tap on a button, on the dimmed cover (the cancel button's click) or tapButtonAtIndex tells
// the delegate once, then the sheet goes.
//   auto sheet = std::make_shared<ActionSheet>("", self, "取消", "", std::vector<std::string>{"拍照", "从相册选择"});
//   sheet->showInView(view());
// Main thread only; a shown sheet keeps itself alive until it goes.
class ActionSheet : public DialogView {
public:
    ActionSheet() = default;
    ActionSheet(const std::string& title, std::weak_ptr<ActionSheetDelegate> delegate, const std::string& cancelButtonTitle,
                const std::string& destructiveButtonTitle, const std::vector<std::string>& otherButtonTitles = {});
    void initWithTitle(const std::string& title, std::weak_ptr<ActionSheetDelegate> delegate,
                       const std::string& cancelButtonTitle, const std::string& destructiveButtonTitle,
                       const std::vector<std::string>& otherButtonTitles = {});

    int destructiveButtonIndex() const { return m_destructiveIndex; }
    void setDestructiveButtonIndex(int index) { m_destructiveIndex = index; }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return m_delegate.lock(); }

    // Covers the window of view (the key window when view is not in one).
    void showInView(const std::shared_ptr<View>& view);

protected:
    void layoutPanel(const Rect& bounds) override;
    void coverTapped() override;
    void willPresent() override;
    void didPresent() override;
    void clickedButton(int index) override;
    void willDismiss(int index) override;
    void didDismiss(int index) override;
    void styleButton(Button& button, int index) override;

private:
    std::weak_ptr<ActionSheetDelegate> m_delegate;
    int m_destructiveIndex = -1;
    std::shared_ptr<Label> m_titleLabel;
};

} // namespace ui
