#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DialogView.h"

namespace ui {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertView_clickedButtonAtIndex(AlertView&, int buttonIndex) {}
    virtual void willPresentAlertView(AlertView&) {}
    virtual void didPresentAlertView(AlertView&) {}
    virtual void alertView_willDismissWithButtonIndex(AlertView&, int buttonIndex) {}
    virtual void alertView_didDismissWithButtonIndex(AlertView&, int buttonIndex) {}
};

enum class AlertViewStyle { Default, PlainTextInput, SecureTextInput };

// A message over a dimmed window with a title, a text, an optional text field and buttons (the
// cancel button first, index 0, when there is one). A tap on a button, or tapButtonAtIndex,
// tells the delegate (held weakly) and the click handler once, then the alert fades away.
//   auto alert = std::make_shared<AlertView>("提示", "确定退出吗？", self, "取消", std::vector<std::string>{"确定"});
//   alert->show();
// show() covers the key window (nothing is drawn without one, but the alert still works).
// Main thread only; a shown alert keeps itself alive until it goes.
class AlertView : public DialogView {
public:
    AlertView() = default;
    AlertView(const std::string& title, const std::string& message, std::weak_ptr<AlertViewDelegate> delegate,
              const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles = {});
    void initWithTitle(const std::string& title, const std::string& message, std::weak_ptr<AlertViewDelegate> delegate,
                       const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles = {});

    const std::string& message() const { return m_message; }
    void setMessage(const std::string& message);
    AlertViewStyle alertViewStyle() const { return m_style; }
    void setAlertViewStyle(AlertViewStyle style);
    // The text field of an input style (index 0), else null.
    std::shared_ptr<TextField> textFieldAtIndex(int index) const;

    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return m_delegate.lock(); }
    // Called with the clicked index after the delegate.
    void setClickHandler(std::function<void(AlertView&, int)> handler) { m_handler = std::move(handler); }

    void show();

protected:
    void layoutPanel(const Rect& bounds) override;
    void willPresent() override;
    void didPresent() override;
    void clickedButton(int index) override;
    void willDismiss(int index) override;
    void didDismiss(int index) override;
    void styleButton(Button& button, int index) override;

private:
    void ensureLabels();

    std::string m_message;
    AlertViewStyle m_style = AlertViewStyle::Default;
    std::weak_ptr<AlertViewDelegate> m_delegate;
    std::function<void(AlertView&, int)> m_handler;
    std::shared_ptr<Label> m_titleLabel, m_messageLabel;
    std::shared_ptr<TextField> m_field;
    std::shared_ptr<View> m_textBackground;
};

} // namespace ui
