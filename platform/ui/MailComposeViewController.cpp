/*
 * Shows a mail composer that records mails instead of sending them. The mail's recipients, subject
 * and body are set before the view loads; viewDidLoad builds the two buttons, one label each for
 * recipients and subject, a rule under them and an editable body. "发送" copies the typed body into
 * the mail, appends it to a per-process list and shows a brief hint over the key window. Both
 * buttons end in finish, which tells the delegate once; any later tap does nothing. Whether
 * sending is possible and the list of recorded mails are static, shared process state.
 */
#include "platform/ui/MailComposeViewController.h"

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/ProcessState.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

struct MailState {
    bool canSend = true;
    std::vector<MailComposeViewController::Mail> sent;
};

// One state per process, so every composer appends to the same list and reads the same switch.
MailState& state() { return core::ProcessLocal<MailState>::get(); }

// Joins with ", " between items, for example {"a", "b"} gives "a, b"; an empty list gives an empty
// string.
std::string joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

} // namespace

bool MailComposeViewController::canSendMail() { return state().canSend; }
void MailComposeViewController::setCanSendMail(bool can) { state().canSend = can; }
const std::vector<MailComposeViewController::Mail>& MailComposeViewController::sentMails() { return state().sent; }

void MailComposeViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(Color::white());
    const double width = root->bounds().width();
    auto weak = weakSelf<MailComposeViewController>();
    // Captures by reference, which is fine because it is only called while viewDidLoad runs.
    auto button = [&](const std::string& title, double x, void (MailComposeViewController::*action)()) {
        auto b = Button::make(ButtonType::System);
        b->setTitle(title, ControlState::Normal);
        b->setFrame({x, 20, 80, 44});
        // The handler is wrapped with a weak reference to the controller instead of holding the
        // controller itself.
        b->addAction(ControlEvent::TouchUpInside, core::guarded(weak, [this, action](Control&) { (this->*action)(); }));
        root->addSubview(b);
    };
    button("取消", 0, &MailComposeViewController::cancel);
    button("发送", width - 80, &MailComposeViewController::send);
    double top = 72;
    for (const std::string& line : {"收件人: " + joined(m_mail.to), "主题: " + m_mail.subject}) {
        auto label = std::make_shared<Label>(Rect{15, top, width - 30, 0});
        label->setNumberOfLines(0);
        label->setText(line);
        label->sizeToFit();
        root->addSubview(label);
        // Each line takes at least 20 points plus a 12-point gap: a label 18 high moves top from
        // 72 to 104.
        top += std::max(label->bounds().height(), 20.0) + 12;
    }
    auto rule = Layer::make();
    // Sits 6 points above the body, in the middle of the last gap.
    rule->setFrame({15, top - 6, width - 15, 0.5});
    rule->setBackgroundColor(Color::gray(0.8));
    root->layer().addSublayer(rule);
    // The body ends above the keyboard, so the line typed stays in sight.
    m_body = std::make_shared<TextView>(Rect{10, top, width - 20, std::max(60.0, root->bounds().height() - Keyboard::shared().height() - top)});
    m_body->setFont(Font::systemFont(16));
    m_body->setText(m_mail.body);
    root->addSubview(m_body);
}

void MailComposeViewController::send()
{
    LM_ASSERT_MAIN();
    if (m_finished)
        return;
    // The body view exists only after viewDidLoad; a send before that keeps the body as it was
    // set.
    if (m_body)
        m_mail.body = m_body->text();
    state().sent.push_back(m_mail);
    // Nothing leaves the machine: the learner is told the mail was kept, over whatever the
    // composer uncovers as it goes.
    if (auto window = Window::keyWindow()) {
        auto hint = ProgressHUD::showHUDAddedTo(window, true);
        hint->setMode(ProgressHUDMode::Text);
        hint->setDetailsLabelText(kRecordedHint);
        hint->hide(true, 1.5);
    }
    finish(MailComposeResult::Sent);
}

void MailComposeViewController::cancel() { finish(MailComposeResult::Cancelled); }

void MailComposeViewController::finish(MailComposeResult result)
{
    // exchange returns the old flag, so a second send or cancel returns here and the delegate is
    // told only once.
    if (std::exchange(m_finished, true))
        return;
    // Holds the controller in a local for the length of the delegate call.
    auto self = selfAs<MailComposeViewController>();
    if (auto delegate = m_delegate.lock())
        delegate->mailComposeController_didFinishWithResult(*this, result, std::nullopt);
}

} // namespace ui
