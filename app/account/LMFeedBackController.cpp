/*
 * Builds and sends the feedback form. viewDidLoad lays out captions and inputs in a scroll view
 * from top to bottom, each placed from the bottom of the one above. Editing callbacks record the
 * input being edited and shift the scroll view clear of the keyboard; a keyboard notification
 * keeps the keyboard height current. Sending passes through a request gate: commitUP closes it and
 * waits half a second, then commit checks the texts and posts through LMFormPost. Every outcome
 * opens the gate again, and the success alert either clears the form or leaves the screen.
 */
#include "app/account/LMFeedBackController.h"

#include "app/Classes/Settings/LMAppVersion.h"
#include "app/account/LMFormPost.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"

LM_REGISTER_CLASS(ui::ViewController, LMFeedBackController);

LMFeedBackController::LMFeedBackController()
{
    // The keyboard's height follows each time it shows; the observation ends with the screen.
    m_lifetime += core::NotificationCenter::defaultCenter().addObserver(ui::KeyboardDidShowNotification, nullptr, [this](const core::Notification& n) {
        // When the notification carries no end frame, the last known height stays (216 at the
        // start).
        if (auto end = core::at(n.userInfo, ui::KeyboardFrameEndUserInfoKey).object<ui::Rect>())
            m_keyboardHeight = end->height();
        // Before the view loads there is no scroll view to move.
        if (isViewLoaded())
            adjustForKeyboard(m_firstResponder);
    });
}

// Adds a two-part caption to the scroll view: dark 14-point text, then a grey 11-point note. The
// scroll view must already exist. Only the left edge is set here; the caller places the top.
std::shared_ptr<WLabel> LMFeedBackController::caption(const std::string& text, const std::string& note)
{
    auto label = std::make_shared<WLabel>();
    ui::AttributedString content = WAttributedString(text, WSystemFont(14), WColorWithHex(0x222222));
    content.append(WAttributedString(note, WSystemFont(11), WColorWithHex(0x9B9B9B)));
    label->setAttributedText(content);
    Sizes::w_sizeToFit(*label);
    Sizes::setLeft(*label, 18);
    m_feedScrollView->addSubview(label);
    return label;
}

// Styled like the opinion box: the scroll view's width minus 18 points on each side, 29 points
// high. Like caption, it needs the scroll view first and leaves the top to the caller.
std::shared_ptr<LMTextField> LMFeedBackController::makeField()
{
    auto field = std::make_shared<LMTextField>(ui::Rect{18, 0, Sizes::width(*m_feedScrollView) - 36, 29});
    field->setBackgroundColor(WColorWithHex(0xF0F0F0));
    field->setFont(WSystemFont(14));
    field->setTextColor(WColorWithGray(83));
    field->layer().setCornerRadius(5);
    field->layer().setBorderWidth(1);
    field->layer().setBorderColor(WColorWithGray(215));
    field->setDelegate(selfAs<LMFeedBackController>());
    m_feedScrollView->addSubview(field);
    return field;
}

void LMFeedBackController::viewDidLoad()
{
    WViewController::viewDidLoad();
    view()->setBackgroundColor(WColorWithGray(255));
    const ui::Rect bounds = view()->bounds();
    const double bar = pzNavigationBarHeight();
    m_feedScrollView = std::make_shared<ui::ScrollView>(ui::Rect{0, bar, bounds.width(), bounds.height() - bar});
    m_feedScrollView->setBackgroundColor(ui::Color::clear());
    view()->addSubview(m_feedScrollView);

    // Order matters here. Each caption is placed 38 points below the input above it, and each
    // input 13 points below its caption.
    m_queLabel = caption("您对Morvane的意见或建议", "(必填)");
    Sizes::setTop(*m_queLabel, 38);
    m_queField = std::make_shared<ui::TextView>(ui::Rect{18, Sizes::bottom(*m_queLabel) + 13, Sizes::width(*m_feedScrollView) - 36, 103});
    m_queField->setBackgroundColor(WColorWithHex(0xF0F0F0));
    m_queField->setFont(WSystemFont(14));
    m_queField->setTextColor(WColorWithGray(83));
    m_queField->layer().setCornerRadius(5);
    m_queField->layer().setBorderWidth(1);
    m_queField->layer().setBorderColor(WColorWithGray(215));
    m_queField->setDelegate(selfAs<LMFeedBackController>());
    m_feedScrollView->addSubview(m_queField);

    m_mailLabel = caption("您的联系方式：QQ或手机", "(选填)");
    Sizes::setTop(*m_mailLabel, Sizes::bottom(*m_queField) + 38);
    m_mailText = makeField();
    Sizes::setTop(*m_mailText, Sizes::bottom(*m_mailLabel) + 13);
    // The field under the name caption is m_telText. commit sends its text as "reporter";
    // m_mailText is sent as "email".
    m_nickLabel = caption("您的称呼", "(选填)");
    Sizes::setTop(*m_nickLabel, Sizes::bottom(*m_mailText) + 38);
    m_telText = makeField();
    Sizes::setTop(*m_telText, Sizes::bottom(*m_nickLabel) + 13);

    auto weak = weakSelf<LMFeedBackController>();
    m_commitButton = ui::Button::make(ui::ButtonType::Custom);
    m_commitButton->setTitle("发送", ui::ControlState::Normal);
    m_commitButton->titleLabel()->setFont(WSystemFont(14));
    m_commitButton->sizeToFit();
    m_commitButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { commitUP(); }));
    wNavigationItem()->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(m_commitButton));

    // A tap on the scroll view outside the inputs puts the form back under the bar and lowers the
    // keyboard.
    auto tap = std::make_shared<ui::TapGestureRecognizer>(core::guarded(weak, [this](ui::GestureRecognizer&) { touchDown(); }));
    m_feedScrollView->addGestureRecognizer(tap);
}

void LMFeedBackController::adjustForKeyboard(ui::View* input)
{
    LM_ASSERT_MAIN();
    const double bar = pzNavigationBarHeight();
    ui::View::animate(0.3, [&] {
        ui::Rect frame = m_feedScrollView->frame();
        frame.origin.x = 0;
        frame.origin.y = bar;
        if (input) {
            // The overlap is how far the input's bottom lies below the top of the keyboard.
            // Example: bar 64, scroll height 603, keyboard 216, so the keyboard's top is at 387.
            // An input ending at 400 gives trunc(400+64-387) = 77, and the form moves up 77
            // points. An input ending at 300 gives -23, and the form stays under the bar.
            const double overlap = std::trunc(Sizes::bottom(*input) + bar - (Sizes::height(*m_feedScrollView) - m_keyboardHeight));
            // An overlap under one point leaves the form where it rests.
            if (overlap >= 1)
                frame.origin.y = bar - overlap;
        }
        m_feedScrollView->setFrame(frame);
    });
}

void LMFeedBackController::touchDown()
{
    LM_ASSERT_MAIN();
    adjustForKeyboard(nullptr);
    dismissKeyBoard();
}

void LMFeedBackController::dismissKeyBoard()
{
    LM_ASSERT_MAIN();
    // Resigning all three inputs covers whichever one is being edited.
    m_queField->resignFirstResponder();
    m_telText->resignFirstResponder();
    m_mailText->resignFirstResponder();
}

bool LMFeedBackController::textFieldShouldBeginEditing(ui::TextField& field)
{
    LM_ASSERT_MAIN();
    // Remembered so that a later keyboard notification moves the form for this input; cleared when
    // editing ends.
    m_firstResponder = &field;
    return true;
}

bool LMFeedBackController::textFieldShouldEndEditing(ui::TextField&)
{
    LM_ASSERT_MAIN();
    m_firstResponder = nullptr;
    return true;
}

bool LMFeedBackController::textViewShouldBeginEditing(ui::TextView& view)
{
    LM_ASSERT_MAIN();
    m_firstResponder = &view;
    return true;
}

bool LMFeedBackController::textViewShouldEndEditing(ui::TextView&)
{
    LM_ASSERT_MAIN();
    m_firstResponder = nullptr;
    return true;
}

void LMFeedBackController::commitUP()
{
    LM_ASSERT_MAIN();
    // While a send is under way the gate is closed, so a repeated tap is dropped here.
    if (!m_sending.begin(m_commitButton))
        return;
    PZLogEvent("AccountFBSmitBtn");
    touchDown();
    // A form closed in the meantime sends nothing.
    core::Timer::schedule(0.5, false, core::guarded(selfAs<LMFeedBackController>(), [](LMFeedBackController& self, core::Timer&) { self.commit(); }));
}

void LMFeedBackController::commit()
{
    LM_ASSERT_MAIN();
    // Each refusal opens the gate again before showing its alert, so the learner can correct the
    // texts and send again. Tag 0 keeps alertView_clickedButtonAtIndex from acting on these
    // alerts.
    auto refuse = [this](const std::string& message) {
        m_sending.end();
        auto alert = std::make_shared<ui::AlertView>("提示", message, selfAs<LMFeedBackController>(), "确定");
        alert->setTag(0);
        alert->show();
    };
    const std::string comment = m_queField->text();
    if (comment.empty())
        return refuse("请填写反馈内容");
    // The sizes are byte counts of the strings, and all three are summed. A huge contact or name
    // can therefore push an acceptable opinion over the limit.
    if (comment.size() + m_mailText->text().size() + m_telText->text().size() > kFormBytesLimit)
        return refuse("反馈内容过长，请删减后再提交");

    // The same address is also sent as the "refer" field.
    const std::string url = LMSettings::shared().text("feedbackRoot") + "/feedback?backurl=manual";
    const std::string product = appKeyFrom();
    auto weak = weakSelf<LMFeedBackController>();
    // failed only opens the gate again, because LMFormPost shows its own alert. The success
    // handler opens the gate only while the screen exists, but shows the thank-you alert either
    // way.
    LMFormPost::send(url,
                     {{"prodtype", product},
                      {"keyfrom", product},
                      {"reporter", m_telText->text()},
                      {"email", m_mailText->text()},
                      {"comment", comment},
                      {"isSubmited", "true"},
                      {"refer", url}},
                     {"application/json", "text/html", "text/json", "text/javascript"},
                     core::guarded(weak, [](LMFeedBackController& screen) { screen.m_sending.end(); }), [weak] {
                         // "继续反馈" keeps the form open for another opinion.
                         if (auto screen = weak.lock())
                             screen->m_sending.end();
                         // The first title takes button index 0 and "返回上一层" index 1, which is the
                         // index the delegate checks to leave.
                         auto alert = std::make_shared<ui::AlertView>("提示", "感谢支持,您的意见已提交成功!", weak, "继续反馈",
                                                                      std::vector<std::string>{"返回上一层"});
                         alert->setTag(1);
                         alert->show();
                     });
}

void LMFeedBackController::alertView_clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex)
{
    LM_ASSERT_MAIN();
    // Only the tag-1 success alert acts. Refusal alerts just close.
    if (alert.tag() != 1)
        return;
    if (buttonIndex == 1) {
        dismiss();
        return;
    }
    // "继续反馈" empties all three inputs for a new opinion. The gate is already open again at this
    // point.
    m_mailText->setText("");
    m_telText->setText("");
    m_queField->setText("");
}
