#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/account/InsetsTextField.h"
#include "app/kit/LMRequestGate.h"
#include "app/kit/WViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

// Told when a mail sign-in succeeded and the form has closed.
class PZNetLoginViewControllerDelegate {
public:
    virtual ~PZNetLoginViewControllerDelegate() = default;
    virtual void kelvoraLoginSuccess() {}
};

// The mail or passport account form: an account field that offers mail-domain completions, a
// password field, the sign-in button and links to the passport service's registration and
// password pages. The sign-in runs off the main thread; its outcome shows as a short hint, and a
// success closes the form, then tells the delegate.
//   auto form = std::make_shared<PZNetLoginViewController>();  form->setLoginDelegate(self);
//   presentViewController(navigationControllerWith(form), true);
// Main thread only; one sign-in at a time runs on a private serial queue.
class PZNetLoginViewController : public WViewController,
                                 public ui::TextFieldDelegate,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    void setLoginDelegate(std::weak_ptr<PZNetLoginViewControllerDelegate> delegate) { m_loginDelegate = std::move(delegate); }

    // Runs begin on the main queue, then operation on the form's serial queue, then finish on
    // the main queue; any of them may be empty.
    static void addOperation(std::function<void()> operation, std::function<void()> beginBlock, std::function<void()> finishBlock);

    bool hasPZNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    bool prefersStatusBarHidden() const override { return true; }
    std::string title() const override { return "Kelvora邮箱登录"; }

    void viewDidLoad() override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;

    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 30; }
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

private:
    void register_();
    void findPwd();
    // A text-only hint over the view for one second.
    void showToast(const std::string& text);
    void dismissKeyBoard();
    void handleLoginSucessFull();
    void hideTip();
    void leaveFromLogin();
    // The hint a failed sign-in shows for the error's description.
    static std::string messageForLoginError(const std::string& description);
    void textFieldDidChange(ui::TextField& field);
    // The sign-in button as the fields' texts allow; editingEnded: a field has just ended editing.
    void updateLoginButton(bool editingEnded);
    // The mail domains offered for completion, in order (the "mailDomains" setting).
    static std::vector<std::string> mailDomains();
    // The sign-in button's action.
    void kelvoraLogin();
    std::shared_ptr<InsetsTextField> makeField(const ui::Rect& frame, const std::string& placeholder, const ui::Color& textColor);
    std::shared_ptr<ui::Label> makeLink(const std::string& text, const ui::Color& color, ui::TextAlignment alignment,
                                        std::function<void()> action);
    void showTips(std::vector<std::string> tips);
    void openPassportPage(const std::string& path, const std::string& title);
    // Where loginCon rests: under the kit's bar.
    double restingTop() const { return pzNavigationBarHeight(); }

    std::shared_ptr<InsetsTextField> m_accountField, m_passwordField;
    std::shared_ptr<ui::Button> m_loginBtn;
    std::shared_ptr<ui::View> m_loginCon;
    std::shared_ptr<ui::TableView> m_mailTableView;
    std::vector<std::string> m_mailArr;
    std::vector<std::string> m_tipsArr;
    std::shared_ptr<ui::Label> m_noteTip;
    std::weak_ptr<PZNetLoginViewControllerDelegate> m_loginDelegate;
    // One sign-in at a time; after a success it stays shut while the form closes.
    LMRequestGate m_signingIn;
};
