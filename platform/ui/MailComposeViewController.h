#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

namespace ui {

class MailComposeViewController;

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeController_didFinishWithResult(MailComposeViewController&, MailComposeResult,
                                                           const std::optional<std::string>& error)
    {
    }
};

// A stand-in for the system's mail composer: it shows the recipients and the subject, a body the
// learner types into, and "取消" and "发送" buttons. A mail "sent" is recorded with the body as
// typed, never sent, and a hint over the window says so. Whether the device can send mail at all
// is a switch for tests (on by default).
//   auto mail = std::make_shared<MailComposeViewController>();
//   mail->setToRecipients({"help@course.example.test"});  mail->setMailComposeDelegate(self);
//   presentViewController(mail, true);
// Main thread only; a process reset forgets the recorded mails and turns sending back on.
class MailComposeViewController : public ViewController {
public:
    struct Mail {
        std::vector<std::string> to;
        std::string subject, body;
        friend bool operator==(const Mail&, const Mail&) = default;
    };

    // The hint shown as a mail is recorded.
    static constexpr const char* kRecordedHint = "邮件已记录,演示中不会真的发出";

    static bool canSendMail();
    static void setCanSendMail(bool can);
    static const std::vector<Mail>& sentMails();

    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    void setSubject(const std::string& subject) { m_mail.subject = subject; }
    void setToRecipients(const std::vector<std::string>& to) { m_mail.to = to; }
    void setMessageBody(const std::string& body) { m_mail.body = body; }
    // The body as set; a mail sent holds the body as typed.
    const Mail& mail() const { return m_mail; }

    void viewDidLoad() override;
    // The two buttons: each tells the delegate once.
    void send();
    void cancel();

private:
    void finish(MailComposeResult result);

    Mail m_mail;
    std::shared_ptr<TextView> m_body;
    std::weak_ptr<MailComposeViewControllerDelegate> m_delegate;
    bool m_finished = false;
};

} // namespace ui
