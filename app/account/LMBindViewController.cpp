/*
 * Binds a cellphone number to the signed-in learner in two requests: one fetches a verification
 * code and one verifies it. Both go through request(), each held by its own LMRequestGate.
 * updateButtons derives both buttons' states from the gates, the fields and the countdown. A
 * fetched code starts a 60-second countdown; a verified code stores the number in WUser and closes
 * the screen a second later. close() reports the outcome at most once to the "Complete" callback
 * from the navigator query.
 */
#include "app/account/LMBindViewController.h"

#include "app/Classes/Session/LMCellphone.h"
#include "app/Classes/Session/WUser.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/ui/Label.h"

LM_REGISTER_CLASS(ui::ViewController, LMBindViewController);

namespace {

const ui::Color kBorder = WColorWithGray(215);
const ui::Color kGreen = WColorWithHex(0x09BC64);

// Fields start with the grey border; the delegate methods below turn it green while a field is
// being edited.
void styleField(LMTextField& field)
{
    field.setBackgroundColor(ui::Color::white());
    field.setKeyboardType(ui::KeyboardType::NumberPad);
    field.layer().setCornerRadius(5);
    field.layer().setBorderWidth(1);
    field.layer().setBorderColor(kBorder);
}

std::shared_ptr<WLabel> caption(const std::string& text)
{
    auto label = std::make_shared<WLabel>();
    label->setFont(WSystemFont(14));
    label->setTextColor(WColorWithGray(34));
    label->setText(text);
    Sizes::w_sizeToFit(*label);
    return label;
}

// The grey disabled image is what shows while a request is out or the input is incomplete.
void setColouredBackgrounds(ui::Button& button)
{
    button.setBackgroundImage(Stretch::stretchableImageByCenter(*Stretch::imageWithColor(kGreen)), ui::ControlState::Normal);
    button.setBackgroundImage(Stretch::stretchableImageByCenter(*Stretch::imageWithColor(WColorWithHex(0xBBBBBB))), ui::ControlState::Disabled);
}

} // namespace

LMBindViewController::LMBindViewController()
    : m_manager(LMHTTPManager::baseManager())
{
}

void LMBindViewController::initWithNavigatorURL(const std::string&, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    // close calls this only when it is set, passing whether the number was bound.
    m_complete = core::at(query, "Complete").callback<void(bool)>();
}

void LMBindViewController::viewDidLoad()
{
    WViewController::viewDidLoad();
    view()->setBackgroundColor(WColorWithHex(0xF0F0F0));
    // Everything is laid out from P, the view's width, and later placements read earlier frames,
    // so the order of these steps matters.
    const double P = view()->bounds().width();
    auto panel = std::make_shared<ui::View>(ui::Rect{0, pzNavigationBarHeight(), P, 247});
    panel->setBackgroundColor(ui::Color::white());
    view()->addSubview(panel);

    // This frame is provisional: the left edge, width and centre are set again below, once the
    // caption and the button have their sizes.
    m_telText = std::make_shared<LMTextField>(ui::Rect{75, 43, 174, 38});
    styleField(*m_telText);
    auto phoneCaption = caption("手机号");
    Sizes::setLeft(*phoneCaption, 18);
    Sizes::setCenterY(*phoneCaption, Sizes::centerY(*m_telText));

    m_validateBtn = ui::Button::make(ui::ButtonType::Custom);
    setColouredBackgrounds(*m_validateBtn);
    m_validateBtn->setTitle("获取验证码", ui::ControlState::Normal);
    m_validateBtn->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_validateBtn->titleLabel()->setFont(WSystemFont(12));
    m_validateBtn->setFrame({0, 0, 84, 30});
    Sizes::setRight(*m_validateBtn, P - 18);
    Sizes::setCenterY(*m_validateBtn, Sizes::centerY(*m_telText));
    m_validateBtn->setEnabled(false);

    Sizes::setLeft(*m_telText, Sizes::right(*phoneCaption) + 18);
    // The 36 is the two 18-point outer margins and the 30 is the 18-point gap after the caption
    // plus 12 before the button; for P = 375, a 42-point caption and the 84-point button, the
    // width is 375 − 36 − 30 − 42 − 84 = 183.
    Sizes::setWidth(*m_telText, P - 36 - 30 - Sizes::width(*phoneCaption) - Sizes::width(*m_validateBtn));
    Sizes::setCenterY(*m_telText, Sizes::centerY(*phoneCaption));

    // The code field sits 13 points under the number field and is at most 129 points wide, so the
    // error tip fits to its right.
    m_validateText = std::make_shared<LMTextField>(ui::Rect{Sizes::left(*m_telText), Sizes::bottom(*m_telText) + 13,
                                                            std::min(Sizes::width(*m_telText), 129.0), 38});
    styleField(*m_validateText);
    auto codeCaption = caption("验证码");
    Sizes::setLeft(*codeCaption, Sizes::left(*phoneCaption));
    Sizes::setCenterY(*codeCaption, Sizes::centerY(*m_validateText));

    m_tipsLabel = std::make_shared<WLabel>();
    m_tipsLabel->setFont(WSystemFont(12));
    m_tipsLabel->setTextColor(WColorWithHex(0xF93A3A));
    m_tipsLabel->setText("验证码不正确");
    Sizes::w_sizeToFit(*m_tipsLabel);
    Sizes::setLeft(*m_tipsLabel, Sizes::right(*m_validateText) + 12);
    Sizes::setCenterY(*m_tipsLabel, Sizes::centerY(*m_validateText));
    // Shown only when a verify fails; typing in the code field hides it again.
    m_tipsLabel->setHidden(true);

    m_bindBtn = ui::Button::make(ui::ButtonType::Custom);
    m_bindBtn->setTitle("绑定", ui::ControlState::Normal);
    m_bindBtn->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_bindBtn->titleLabel()->setFont(WSystemFont(15));
    setColouredBackgrounds(*m_bindBtn);
    m_bindBtn->layer().setCornerRadius(5);
    m_bindBtn->setClipsToBounds(true);
    // The button spans the width less two 18-point margins and sits 38 points under the code
    // field.
    m_bindBtn->setFrame({0, Sizes::bottom(*m_validateText) + 38, P - 36, 40});
    Sizes::setCenterX(*m_bindBtn, P / 2);

    for (const std::shared_ptr<ui::View>& v : {std::shared_ptr<ui::View>(m_telText), std::shared_ptr<ui::View>(phoneCaption),
                                               std::shared_ptr<ui::View>(m_validateBtn), std::shared_ptr<ui::View>(m_validateText),
                                               std::shared_ptr<ui::View>(codeCaption), std::shared_ptr<ui::View>(m_tipsLabel),
                                               std::shared_ptr<ui::View>(m_bindBtn)})
        panel->addSubview(v);

    // The controls get a weak reference to the screen, so the actions they keep do not hold the
    // screen that owns them.
    auto weak = weakSelf<LMBindViewController>();
    m_telText->setDelegate(weak);
    m_validateText->setDelegate(weak);
    m_telText->addAction(ui::ControlEvent::EditingChanged, core::guarded(weak, [this](ui::Control&) { updateButtons(); }));
    m_validateText->addAction(ui::ControlEvent::EditingChanged, core::guarded(weak, [this](ui::Control&) {
        m_tipsLabel->setHidden(true);
        updateButtons();
    }));
    m_validateBtn->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { getVcode(); }));
    m_bindBtn->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { bindCellphone(); }));
    // Sets the starting state; with both fields empty the bind button starts off.
    updateButtons();
}

// The one place the buttons are switched: the gates only say whether a request is out.
void LMBindViewController::updateButtons()
{
    // While the countdown runs the get-code button stays off whatever the number.
    if (m_seconds == 60 && !m_timer)
        m_validateBtn->setEnabled(!m_fetchingCode.isSending() && LMCellphone::isMobileNumber(m_telText->text()));
    // Binding needs only non-empty fields here; the number's format is checked when the button is
    // tapped.
    m_bindBtn->setEnabled(!m_binding.isSending() && !m_telText->text().empty() && !m_validateText->text().empty());
}

void LMBindViewController::textFieldDidBeginEditing(ui::TextField& field) { field.layer().setBorderColor(kGreen); }
void LMBindViewController::textFieldDidEndEditing(ui::TextField& field) { field.layer().setBorderColor(kBorder); }

// A touch on the screen outside the fields dismisses the keyboard.
void LMBindViewController::touchesBegan(const ui::TouchSet& touches, const ui::Event& event)
{
    LM_ASSERT_MAIN();
    WViewController::touchesBegan(touches, event);
    m_telText->resignFirstResponder();
    m_validateText->resignFirstResponder();
}

void LMBindViewController::getVcode()
{
    LM_ASSERT_MAIN();
    const std::string phone = m_telText->text();
    // This is checked again, and a hint shown, even though the button is enabled only for a valid
    // number.
    if (!LMCellphone::isMobileNumber(phone)) {
        showHint("请输入正确的手机号", 1);
        return;
    }
    // begin fails while a fetch is out, so a second tap sends nothing.
    if (!m_fetchingCode.begin())
        return;
    updateButtons();
    // This runs only when a reply arrives; on a network error request() closes the gate and shows
    // its own hint.
    request("user/register/vcodeFetch.json", {{"mobile", phone}}, m_fetchingCode, [this](bool ok) {
        m_fetchingCode.end();
        updateButtons();
        // A refused fetch leaves the button as updateButtons just set it; a running timer means a
        // countdown is already going, so a second one is not started.
        if (!ok || m_timer)
            return;
        showHint("验证码已发送", 1);
        m_validateBtn->setEnabled(false);
        m_validateBtn->setTitle("已发送(60秒)", ui::ControlState::Normal);
        m_seconds = 60;
        // The timer repeats every second until countDown stops it at zero or close stops it.
        m_timer = core::Timer::schedule(1, true, core::guarded(selfAs<LMBindViewController>(), [](LMBindViewController& screen, core::Timer&) {
                                            screen.countDown();
                                        }));
    });
}

// Sends a GET and passes answered true only when the reply's "success" field is non-zero; a
// missing reply counts as false. The gate is closed here only on a transport error, so answered
// must close it for every other outcome. gate is captured by reference, and it is used only after
// the screen is locked.
void LMBindViewController::request(const std::string& path, const core::Json& parameters, LMRequestGate& gate,
                                   std::function<void(bool)> answered)
{
    auto weak = weakSelf<LMBindViewController>();
    m_manager->GET(path, parameters,
                   [weak, &gate, answered](const auto&, const std::optional<core::Json>& reply, const std::optional<net::Error>& error) {
                       auto self = weak.lock();
                       // A reply that comes after the screen is released is dropped, and its gate
                       // is left as it was.
                       if (!self)
                           return;
                       if (error) {
                           gate.end();
                           self->updateButtons();
                           self->showHint("网络不给力", 1);
                       } else {
                           answered(reply && core::asInt(core::at(*reply, "success")) != 0);
                       }
                   });
}

void LMBindViewController::countDown()
{
    LM_ASSERT_MAIN();
    --m_seconds;
    if (m_seconds == 0) {
        // exchange clears m_timer before it is stopped, so a later updateButtons sees no
        // countdown. From 60 the title reads 59 down to 1, and the sixtieth tick resets the count
        // and turns the button back on.
        if (auto timer = std::exchange(m_timer, nullptr))
            timer->invalidate();
        m_seconds = 60;
        m_validateBtn->setTitle("获取验证码", ui::ControlState::Normal);
        m_validateBtn->setEnabled(true);
        return;
    }
    m_validateBtn->setTitle("已发送(" + std::to_string(m_seconds) + "秒)", ui::ControlState::Normal);
}

void LMBindViewController::bindCellphone()
{
    LM_ASSERT_MAIN();
    PZLogEvent("AccountBoundSmitBtn");
    const std::string phone = m_telText->text();
    // An invalid number, or a bind already out, ends the tap without a hint.
    if (!LMCellphone::isMobileNumber(phone) || !m_binding.begin())
        return;
    updateButtons();
    request("user/register/vcodeVerify.json", {{"mobile", phone}, {"code", m_validateText->text()}}, m_binding, [this, phone](bool ok) {
        // Only a failure closes the gate; after a success it stays open, so the bind button stays
        // off until the screen closes.
        if (!ok) {
            m_binding.end();
            updateButtons();
            showHint("验证码错误", 1);
            m_tipsLabel->setHidden(false);
            return;
        }
        showHint("绑定成功", 0.8);
        // Written through WUser, so observers of the cellphone are told of the new number.
        WUser::sharedInstance()->setCellphone(phone);
        // The one-second pause lets the hint be read before closing; close stops this timer if the
        // screen is left first.
        m_closeTimer = core::Timer::schedule(
            1, false, core::guarded(selfAs<LMBindViewController>(), [](LMBindViewController& screen, core::Timer&) { screen.dismissSuccess(); }));
    });
}

void LMBindViewController::dismissSuccess() { close(true); }
void LMBindViewController::dismiss() { close(false); }

// Both timers are stopped before dismissing so that neither fires into a screen that is closing.
void LMBindViewController::close(bool bound)
{
    if (auto timer = std::exchange(m_timer, nullptr))
        timer->invalidate();
    m_seconds = 60;
    if (auto timer = std::exchange(m_closeTimer, nullptr))
        timer->invalidate();
    m_telText->resignFirstResponder();
    m_validateText->resignFirstResponder();
    // Once only: a second way out while the first is closing reports nothing more.
    auto complete = std::exchange(m_complete, nullptr);
    // The callback runs once the dismissal has finished, with true only on the success path.
    dismissViewControllerAnimated(true, [complete, bound] {
        if (complete)
            complete(bound);
    });
}
