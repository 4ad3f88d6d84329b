#pragma once

#include <memory>
#include <string>

#include "app/Classes/Rows/LMTextField.h"
#include "app/kit/LMRequestGate.h"
#include "app/kit/WLabel.h"
#include "app/kit/WViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"

// The feedback form behind "lm://feedback": the opinion (required), a contact and a name, posted
// as a plain form to the feedback service without the common fields. The form moves up while
// the keyboard would cover the input being edited. Texts keep any characters and any length a
// person writes; only a form too big to be a message (pasted megabytes) is refused, with a hint.
// Main thread only. A send started half a second after the tap is dropped when the screen has gone.
class LMFeedBackController : public WViewController,
                             public ui::TextFieldDelegate,
                             public ui::TextViewDelegate,
                             public ui::AlertViewDelegate {
public:
    // The most the three texts together may hold, in bytes: far beyond any written message, so
    // it only keeps a huge paste from being held and sent.
    static constexpr size_t kFormBytesLimit = 1 << 20;

    LMFeedBackController();

    std::string title() const override { return "意见反馈"; }
    bool hasPZNavigationBar() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }

    void viewDidLoad() override;

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldEndEditing(ui::TextField& field) override;
    void textFieldDidBeginEditing(ui::TextField& field) override { adjustForKeyboard(&field); }
    bool textViewShouldBeginEditing(ui::TextView& view) override;
    void textViewDidBeginEditing(ui::TextView& view) override { adjustForKeyboard(&view); }
    bool textViewShouldEndEditing(ui::TextView& view) override;
    void alertView_clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    void commitUP();
    void commit();
    // A tap on the form outside its inputs: the form back under the bar, the keyboard down.
    void touchDown();
    void dismissKeyBoard();
    // Moves the form up by what the keyboard would cover of the input; back under the bar for none.
    void adjustForKeyboard(ui::View* input);
    std::shared_ptr<WLabel> caption(const std::string& text, const std::string& note);
    std::shared_ptr<LMTextField> makeField();

    std::shared_ptr<WLabel> m_queLabel, m_mailLabel, m_nickLabel;
    std::shared_ptr<ui::TextView> m_queField;
    std::shared_ptr<LMTextField> m_mailText, m_telText;
    std::shared_ptr<ui::ScrollView> m_feedScrollView;
    std::shared_ptr<ui::Button> m_commitButton;
    // "发送" stays off from its tap until the form is refused or answered.
    LMRequestGate m_sending;
    ui::View* m_firstResponder = nullptr;
    double m_keyboardHeight = 216;
};
