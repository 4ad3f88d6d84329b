#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/Classes/HTTP/LMHTTPManager.h"
#include "app/Classes/Rows/LMTextField.h"
#include "app/kit/LMRequestGate.h"
#include "app/kit/WLabel.h"
#include "app/kit/WViewController.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Button.h"

// Phone binding behind the modal route "lm://bindcellphone": the learner types a number, asks
// for an SMS code (then waits 60 seconds on the run loop's clock before asking again), types the
// code and binds. A bound number becomes the current user's phone and the screen closes; the
// route's "Complete" callback hears YES after a binding and NO after the back button, once the
// screen has gone.
//   URLAction::openWithQuery("lm://bindcellphone", {{"Complete", std::function<void(bool)>([](bool bound) { ... })}});
// Main thread only. Every way of closing stops the countdown.
class LMBindViewController : public WViewController, public ui::TextFieldDelegate {
public:
    LMBindViewController();
    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;

    std::string title() const override { return "绑定手机"; }
    bool hasPZNavigationBar() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }

    void viewDidLoad() override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    // The back button: closes and reports NO.
    void dismiss() override;

    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;

private:
    void getVcode();
    void bindCellphone();
    void countDown();
    void dismissSuccess();
    void updateButtons();
    void close(bool bound);
    // A course-site request read only for "success"; a transport failure is a hint. The gate is
    // open again when the answer comes, except after a bound phone: the screen is closing.
    void request(const std::string& path, const core::Json& parameters, LMRequestGate& gate,
                 std::function<void(bool succeeded)> answered);

    std::shared_ptr<LMHTTPManager> m_manager;
    std::function<void(bool)> m_complete;
    std::shared_ptr<LMTextField> m_telText, m_validateText;
    std::shared_ptr<ui::Button> m_validateBtn, m_bindBtn;
    // Each button sends once until its answer comes.
    LMRequestGate m_fetchingCode, m_binding;
    std::shared_ptr<WLabel> m_tipsLabel;
    unsigned m_seconds = 60;
    std::shared_ptr<core::Timer> m_timer;
    // The close that follows a binding.
    std::shared_ptr<core::Timer> m_closeTimer;
};
