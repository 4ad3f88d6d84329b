/*
 * Runs the mail sign-in form: two fields, a sign-in button, register and forgotten-password links
 * that open passport web pages, and a table of mail address suggestions under the account field.
 * Typing in the account field rebuilds the suggestions from the domains in settings, and tapping
 * one fills the field and moves to the password. kelvoraLogin checks both fields, closes
 * m_signingIn over the button and runs the blocking account-server call on a serial queue through
 * addOperation. Back on the main thread it either reopens the gate with an error toast, or shows
 * success and, half a second later, dismisses and tells m_loginDelegate. A field that starts
 * editing slides the form up, and a touch outside or the sign-in itself puts it back at
 * restingTop.
 */
#include "app/account/PZNetLoginViewController.h"

#include <optional>

#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/account/PZNetLoginWebViewController.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

namespace {
constexpr double kTipRowHeight = 30;

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits at every separator and keeps empty pieces: "a@b@" gives "a", "b" and "", and text
    // without the separator gives a single piece, the whole text.
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}
} // namespace

std::vector<std::string> PZNetLoginViewController::mailDomains()
{
    // Suggested domains come from the "mailDomains" setting, in that order.
    return LMSettings::shared().texts("mailDomains");
}

std::string PZNetLoginViewController::messageForLoginError(const std::string& description)
{
    static const std::pair<const char*, const char*> kMessages[] = {
        {"LOGIN_STATE_PASSWORD_ERROR", "密码错误"},     {"LOGIN_STATE_USERNAME_ERROR", "用户不存在"},
        {"LOGIN_STATE_ACCOUNT_LOCKED", "账户被锁定"},   {"LOGIN_STATE_MORE_TIMES_ERROR", "登录错误超过6次"},
        {"LOGIN_STATE_SERVER_ERROR", "服务器错误"},
    };
    // Matches exactly. Any other description, including an empty one, gives "登录失败";
    // "LOGIN_STATE_ACCOUNT_LOCKED" gives "账户被锁定".
    for (const auto& [key, message] : kMessages)
        if (description == key)
            return message;
    return "登录失败";
}

// Layout

std::shared_ptr<InsetsTextField> PZNetLoginViewController::makeField(const ui::Rect& frame, const std::string& placeholder,
                                                                     const ui::Color& textColor)
{
    auto field = std::make_shared<InsetsTextField>(frame);
    field->setPlaceholder(placeholder);
    field->setBorderStyle(ui::TextBorderStyle::None);
    field->setTextColor(textColor);
    field->setTextAlignment(ui::TextAlignment::Left);
    field->setFont(WSystemFont(14));
    field->layer().setBorderWidth(1);
    field->layer().setBorderColor(ui::Color::white());
    field->layer().setCornerRadius(4);
    field->setBackgroundColor(ui::Color::white());
    field->setClearButtonMode(ui::TextFieldViewMode::Always);
    field->setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
    // A black caret on the white fields, not the app's green tint.
    field->setTintColor(ui::Color::black());
    // The screen becomes every field's delegate, which drives the begin and end editing handlers
    // below. The field is added to m_loginCon, so m_loginCon must exist first.
    field->setDelegate(selfAs<PZNetLoginViewController>());
    m_loginCon->addSubview(field);
    return field;
}

std::shared_ptr<ui::Label> PZNetLoginViewController::makeLink(const std::string& text, const ui::Color& color,
                                                              ui::TextAlignment alignment, std::function<void()> action)
{
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    label->setFont(WSystemFont(14));
    label->setBackgroundColor(ui::Color::clear());
    label->setUserInteractionEnabled(true);
    // The tap runs the given action; the callers in viewDidLoad pass guarded actions, so a tap
    // after the screen is gone does nothing.
    label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([action](ui::GestureRecognizer&) { action(); }));
    m_loginCon->addSubview(label);
    return label;
}

void PZNetLoginViewController::viewDidLoad()
{
    WViewController::viewDidLoad();
    auto weak = weakSelf<PZNetLoginViewController>();
    view()->setBackgroundColor(WColorWithHex(0xF0F0F0));
    // The form sits under the kit's bar; W and H are what is left for it.
    const double W = view()->bounds().width(), H = view()->bounds().height() - restingTop();
    // Every field, link and the suggestion table are subviews of m_loginCon, so moving its top
    // moves them together.
    m_loginCon = std::make_shared<ui::View>(ui::Rect{0, restingTop(), W, H});
    m_loginCon->setBackgroundColor(ui::Color::clear());
    view()->addSubview(m_loginCon);

    m_accountField = makeField({40, 85, W - 80, 50}, "Kelvora邮箱", WColorWithHex(0x5FC20F));
    // A mail address: "@" and "." beside the space bar.
    m_accountField->setKeyboardType(ui::KeyboardType::EmailAddress);
    m_accountField->addAction(ui::ControlEvent::EditingChanged, core::guarded(weak, [this](ui::Control& field) {
        textFieldDidChange(static_cast<ui::TextField&>(field));
        // Every edit of the account field refreshes the suggestions and then the button state; the
        // password field refreshes only the button.
        updateLoginButton(false);
    }));
    m_passwordField = makeField({40, Sizes::bottom(*m_accountField) + 14, W - 80, 50}, "邮箱密码", ui::Color::black());
    m_passwordField->setSecureTextEntry(true);
    m_passwordField->addAction(ui::ControlEvent::EditingChanged, core::guarded(weak, [this](ui::Control&) { updateLoginButton(false); }));

    m_loginBtn = ui::Button::make(ui::ButtonType::Custom);
    m_loginBtn->setBackgroundImage(Stretch::imageWithColor(WColorWithHex(0x09BC64)), ui::ControlState::Normal);
    m_loginBtn->setBackgroundImage(Stretch::imageWithColor(ui::Color::white()), ui::ControlState::Highlighted);
    m_loginBtn->setBackgroundImage(Stretch::imageWithColor(WColorWithHex(0xBBBBBB)), ui::ControlState::Disabled);
    m_loginBtn->setTitle("登录", ui::ControlState::Normal);
    m_loginBtn->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_loginBtn->setTitleColor(ui::Color::white(), ui::ControlState::Disabled);
    m_loginBtn->setTitleColor(WColorWithHex(0x09BC64), ui::ControlState::Highlighted);
    m_loginBtn->titleLabel()->setFont(WSystemFont(15));
    m_loginBtn->setFrame({0, Sizes::bottom(*m_passwordField) + 68, W - 80, 50});
    Sizes::setCenterX(*m_loginBtn, W / 2);
    m_loginBtn->layer().setCornerRadius(5);
    m_loginBtn->layer().setMasksToBounds(true);
    // Starts disabled; only updateLoginButton enables it.
    m_loginBtn->setEnabled(false);
    m_loginBtn->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { kelvoraLogin(); }));
    m_loginCon->addSubview(m_loginBtn);

    auto registerLink = makeLink("注册新账号", WColorWithHex(0x6B6B6B), ui::TextAlignment::Center, core::guarded(weak, [this] { register_(); }));
    // The register link sits 80 points above the form's bottom, centered. The forgotten-password
    // link sits 14 points under the password field, right-aligned with it.
    registerLink->setFrame({(W - 70) / 2, H - 80, 70, 20});
    auto findLink = makeLink("忘记密码?", WColorWithHex(0x5FC20F), ui::TextAlignment::Right, core::guarded(weak, [this] { findPwd(); }));
    findLink->setFrame({0, Sizes::bottom(*m_passwordField) + 14, 70, 20});
    Sizes::setRight(*findLink, Sizes::right(*m_passwordField));

    // The note label starts hidden at the register link's spot; hideTip fades it out and hides it
    // again.
    m_noteTip = std::make_shared<ui::Label>(ui::Rect{0, H - 80, 20, 20});
    m_noteTip->setHidden(true);
    m_loginCon->addSubview(m_noteTip);

    m_mailArr = mailDomains();
    m_tipsArr.clear();
    // The suggestion table sits 2 points under the account field, as wide as the field and 120
    // points high, hidden until there are suggestions; the screen is its data source and delegate.
    m_mailTableView = std::make_shared<ui::TableView>(
        ui::Rect{Sizes::left(*m_accountField), Sizes::bottom(*m_accountField) + 2, Sizes::width(*m_accountField), 120});
    m_mailTableView->layer().setCornerRadius(5);
    m_mailTableView->setBackgroundColor(WColorWithHex(0xEFEFF4));
    m_mailTableView->setHidden(true);
    m_mailTableView->setDataSource(weak);
    m_mailTableView->setDelegate(weak);
    m_loginCon->addSubview(m_mailTableView);
}

// Completion

void PZNetLoginViewController::textFieldDidChange(ui::TextField& field)
{
    LM_ASSERT_MAIN();
    // Edits of the password field get no suggestions.
    if (&field != m_accountField.get())
        return;
    // The table is hidden first, so every early return leaves it hidden.
    m_mailTableView->setHidden(true);
    const std::string text = field.text();
    if (text.empty())
        return;
    // A leading "@" clears the field, since there is no name before it.
    if (text.front() == '@') {
        field.setText("");
        return;
    }
    const size_t at = text.find('@');
    std::vector<std::string> tips;
    if (at == std::string::npos) {
        for (const auto& domain : m_mailArr)
            tips.push_back(text + "@" + domain);
    } else if (text.back() != '@') {
        // parts[1] is the text between the first "@" and any next one; each domain starting with
        // it is paired with parts[0].
        const auto parts = split(text, '@');
        for (const auto& domain : m_mailArr)
            if (domain.starts_with(parts[1]))
                tips.push_back(parts[0] + "@" + domain);
        // Only 1 to 3 suggestions resize the table, to 30 points a row, so 2 suggestions give 60
        // points; other counts leave the height as it was.
        if (!tips.empty() && tips.size() <= 3)
            Sizes::setHeight(*m_mailTableView, kTipRowHeight * double(tips.size()));
    } else if (at == text.size() - 1) {
        for (const auto& domain : m_mailArr)
            tips.push_back(text + domain);
    } else {
        // A second "@" is refused.
        field.setText(text.substr(0, text.size() - 1));
        return;
    }
    showTips(std::move(tips));
}

void PZNetLoginViewController::showTips(std::vector<std::string> tips)
{
    // Stores even an empty list, so the data source reports zero rows; an empty list leaves the
    // table hidden.
    m_tipsArr = std::move(tips);
    if (m_tipsArr.empty())
        return;
    m_mailTableView->setHidden(false);
    m_mailTableView->reloadData();
}

int PZNetLoginViewController::numberOfRowsInSection(ui::TableView&, int)
{
    LM_ASSERT_MAIN();
    return int(m_tipsArr.size());
}

std::shared_ptr<ui::TableViewCell> PZNetLoginViewController::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    cell->textLabel()->setFont(WSystemFont(14));
    // Rows index straight into m_tipsArr, whose size numberOfRowsInSection reports.
    cell->textLabel()->setText(m_tipsArr.at(size_t(indexPath.row)));
    return cell;
}

void PZNetLoginViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    LM_ASSERT_MAIN();
    // The chosen address replaces the typed text, the list closes and typing moves to the
    // password.
    m_accountField->setText(m_tipsArr.at(size_t(indexPath.row)));
    m_mailTableView->setHidden(true);
    m_passwordField->becomeFirstResponder();
}

// Keyboard

void PZNetLoginViewController::textFieldDidBeginEditing(ui::TextField& field)
{
    LM_ASSERT_MAIN();
    // Lifts the form so the field stays clear of the keyboard.
    const int offset = int(Sizes::top(field) + 44 + 120 - (Sizes::height(*m_loginCon) - 246));
    ui::View::animate(0.3, [this, offset] {
        if (offset > 0)
            Sizes::setTop(*m_loginCon, restingTop() - offset);
    });
}

void PZNetLoginViewController::touchesBegan(const ui::TouchSet&, const ui::Event&)
{
    LM_ASSERT_MAIN();
    ui::View::animate(0.3, [this] {
        // Animated over 0.3 seconds; dismissKeyBoard does the same steps at once.
        m_accountField->resignFirstResponder();
        m_passwordField->resignFirstResponder();
        Sizes::setTop(*m_loginCon, restingTop());
    });
}

void PZNetLoginViewController::dismissKeyBoard()
{
    LM_ASSERT_MAIN();
    m_accountField->resignFirstResponder();
    m_passwordField->resignFirstResponder();
    Sizes::setTop(*m_loginCon, restingTop());
}

void PZNetLoginViewController::textFieldDidEndEditing(ui::TextField&)
{
    LM_ASSERT_MAIN();
    // Re-secures the password entry and settles the button with editingEnded true.
    m_passwordField->setSecureTextEntry(true);
    updateLoginButton(true);
    m_mailTableView->setHidden(true);
}

void PZNetLoginViewController::updateLoginButton(bool editingEnded)
{
    // Typing enables nothing until a field ends editing, but two emptied fields (a clear button,
    // a deleted text) grey the button at once.
    const bool empty = m_accountField->text().empty() && m_passwordField->text().empty();
    // Only two empty fields count as empty. Ending an edit with account "a" and an empty password
    // enables the button, while emptying both fields during typing disables it at once.
    if (empty || editingEnded)
        m_loginBtn->setEnabled(!empty && !m_signingIn.isSending());
}

// Sign-in

void PZNetLoginViewController::kelvoraLogin()
{
    LM_ASSERT_MAIN();
    // A tap while one is out, or during "登录成功", asks nothing again.
    if (m_signingIn.isSending())
        return;
    // The form returns to restingTop before any check, so an empty-field toast also leaves the
    // keyboard down.
    dismissKeyBoard();
    const std::string account = m_accountField->text(), password = m_passwordField->text();
    if (account.empty()) {
        showToast("用户名不能为空");
        return;
    }
    if (password.empty()) {
        showToast("密码不能为空");
        return;
    }
    // The gate closes only after both checks pass, so an empty field never closes it.
    m_signingIn.begin(m_loginBtn);
    auto weak = weakSelf<PZNetLoginViewController>();
    // The result slot is shared: the background operation writes it, and the finish block reads it
    // afterwards on the main thread, in the order addOperation keeps.
    auto error = std::make_shared<std::optional<PZAuthServerError>>();
    addOperation([account, password, error] { *error = PZAuthServer::sharedInstance()->loginWithUserName(account, password); },
                 core::guarded(weak, [this] { showLoading(std::nullopt, true); }),
                 core::guarded(weak, [this, weak, error] {
                     // Clears the loading overlay before either toast.
                     ui::ProgressHUD::hideAllHUDsForView(view(), false);
                     if (*error) {
                         // A failure reopens the gate so the button takes taps again.
                         m_signingIn.end();
                         showToast(messageForLoginError((*error)->localizedDescription));
                         return;
                     }
                     showToast("登录成功");
                     // On success the gate stays closed, and the form leaves 0.5 seconds later
                     // while the one-second toast is still showing.
                     core::DispatchQueue::mainQueue().after(0.5, core::guarded(weak, [this] { handleLoginSucessFull(); }));
                 }));
}

void PZNetLoginViewController::addOperation(std::function<void()> operation, std::function<void()> beginBlock,
                                            std::function<void()> finishBlock)
{
    // One sign-in at a time, in the order started, for the whole run.
    static const std::shared_ptr<core::DispatchQueue> queue = core::DispatchQueue::serial("PZNetLoginViewController");
    // The begin block runs on the main thread in a later turn, before the operation is queued. The
    // operation then runs on the serial queue, and the finish block is sent back to the main
    // thread after it. Empty blocks are skipped.
    core::dispatchMainAsync([operation = std::move(operation), beginBlock = std::move(beginBlock),
                             finishBlock = std::move(finishBlock)] {
        if (beginBlock)
            beginBlock();
        queue->async([operation, finishBlock] {
            if (operation)
                operation();
            if (finishBlock)
                core::dispatchMainAsync(finishBlock);
        });
    });
}

void PZNetLoginViewController::showToast(const std::string& text)
{
    LM_ASSERT_MAIN();
    // Every toast lasts one second.
    showHint(text, 1);
}

void PZNetLoginViewController::handleLoginSucessFull()
{
    LM_ASSERT_MAIN();
    // The form is presented inside its navigation controller, which is what leaves.
    setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    if (auto navigation = navigationController())
        navigation->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    // The delegate is locked before the dismissal and told only after it completes; a delegate
    // already gone hears nothing.
    auto delegate = m_loginDelegate.lock();
    dismissViewControllerAnimated(true, [delegate] {
        if (delegate)
            delegate->kelvoraLoginSuccess();
    });
}

void PZNetLoginViewController::hideTip()
{
    LM_ASSERT_MAIN();
    std::weak_ptr<ui::Label> tip = m_noteTip;
    // Fades the label to transparent over 0.5 seconds, then hides it and restores full opacity so
    // a later show is visible; both steps are guarded on the label.
    ui::View::animate(0.5, core::guarded(tip, [](ui::Label& t) { t.setAlpha(0); }), core::guarded(tip, [](ui::Label& t, bool) {
        t.setHidden(true);
        t.setAlpha(1);
    }));
}

void PZNetLoginViewController::leaveFromLogin()
{
    LM_ASSERT_MAIN();
    // Leaves without telling the delegate.
    dismissViewControllerAnimated(true);
}

// Passport pages

void PZNetLoginViewController::register_()
{
    LM_ASSERT_MAIN();
    // Opens the registration page with the title "注册新账号".
    openPassportPage("/reg/regClient.jsp?from=plinthar.ios", "注册新账号");
}

void PZNetLoginViewController::findPwd()
{
    LM_ASSERT_MAIN();
    openPassportPage("/getpasswd/RetakePassword.jsp?from=plinthar.ios", "找回密码");
}

void PZNetLoginViewController::openPassportPage(const std::string& path, const std::string& title)
{
    // Editing ends before the push. Without a navigation controller, no page opens.
    view()->endEditing(true);
    const std::string host = LMSettings::shared().text("passportHost");
    auto page = std::make_shared<PZNetLoginWebViewController>();
    page->initWithURL("http://" + host + path, title);
    if (auto navigation = navigationController())
        navigation->pushViewController(page, true);
}
