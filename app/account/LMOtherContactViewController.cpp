/*
 * Lists four contact rows in a one-section table, and each item carries its own tap action. The
 * microblog row opens a web view route. The messaging row copies the account name and shows a
 * hint. The mailbox row opens a mail composer, which this screen dismisses itself. The hotline row
 * is dialed through LMContact.
 */
#include "app/account/LMOtherContactViewController.h"

#include "app/Classes/Settings/LMContact.h"
#include "app/account/LMCourseDetailContactItem.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"

LM_REGISTER_CLASS(ui::ViewController, LMOtherContactViewController);

void LMOtherContactViewController::viewDidLoad()
{
    WListTableViewController::viewDidLoad();
    PZLogEvent("CourseDetailConnetTab");
    const ui::Font font = WSystemFont(15);
    const ui::Color grey = WColorWithGray(102);
    // Actions that need the screen hold it weakly through core::guarded, so they do nothing once
    // the screen has gone. The microblog action needs no screen.
    auto weak = weakSelf<LMOtherContactViewController>();

    auto weibo = std::make_shared<LMCourseDetailContactItem>("icon_contact_weibo", WAttributedString("Morvane官博", font, grey));
    weibo->applyActionBlock([](const std::shared_ptr<ui::TableView>&, const core::Value&) {
        URLAction::openWithQuery("lm://webview", {{"url", LMContact::officialWeiboURL()}}, true);
    });
    auto wechat = std::make_shared<LMCourseDetailContactItem>("icon_contact_wechat", WAttributedString("Morvane微信", font, grey));
    wechat->applyActionBlock(core::guarded(weak, [](LMOtherContactViewController& self, const std::shared_ptr<ui::TableView>&, const core::Value&) {
        ui::Pasteboard::general().setString("Morvane");
        self.showHint("已复制,请至微信关注Morvane公众号", 1);
    }));
    auto mail = std::make_shared<LMCourseDetailContactItem>("icon_contact_email",
                                                            WAttributedString("邮箱\n" + LMContact::supportMail(), font, grey));
    mail->applyActionBlock(core::guarded(weak, [](LMOtherContactViewController& self, const std::shared_ptr<ui::TableView>&, const core::Value&) {
        self.displayComposerSheet();
    }));
    // The row shows a green number line, then a smaller grey line with the hours, in the same
    // label.
    ui::AttributedString phoneText = WAttributedString("客服电话 " + LMContact::hotline() + "\n", font, WColorWithHex(0x209C61));
    phoneText.append(WAttributedString("周一至周五 9:30-20:30", WSystemFont(10), WColorWithGray(155)));
    auto phone = std::make_shared<LMCourseDetailContactItem>("icon_contact_phone", phoneText);
    phone->applyActionBlock(core::guarded(weak, [](LMOtherContactViewController& self, const std::shared_ptr<ui::TableView>&, const core::Value&) {
        LMContact::dial(*self.tableView(), LMContact::hotline());
    }));
    // The rows appear on screen in this order.
    setOneDItems(Items{weibo, wechat, mail, phone});
}

void LMOtherContactViewController::displayComposerSheet()
{
    LM_ASSERT_MAIN();
    // Without a mail account the composer is not shown; the learner gets a hint instead.
    if (!ui::MailComposeViewController::canSendMail()) {
        showHint("请先设置邮箱账户", 1);
        return;
    }
    auto composer = std::make_shared<ui::MailComposeViewController>();
    // This screen is the composer's delegate so that it can close the composer on every outcome.
    composer->setMailComposeDelegate(selfAs<LMOtherContactViewController>());
    composer->setSubject("Morvane");
    composer->setToRecipients({LMContact::supportMail()});
    presentViewController(composer, true);
}

void LMOtherContactViewController::mailComposeController_didFinishWithResult(ui::MailComposeViewController& controller,
                                                                             ui::MailComposeResult, const std::optional<std::string>&)
{
    LM_ASSERT_MAIN();
    // The result and the error are ignored. Sent, saved, cancelled or failed, the composer just
    // closes.
    controller.dismissViewControllerAnimated(true);
}
