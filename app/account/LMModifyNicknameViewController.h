#pragma once

#include <memory>
#include <string>

#include "app/kit/WViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

// The nickname field: text inset 18 points on each side, the placeholder over the whole bounds.
class NickNameTextField : public ui::TextField {
public:
    using ui::TextField::TextField;
    ui::Rect textRectForBounds(const ui::Rect& bounds) const override;
    ui::Rect editingRectForBounds(const ui::Rect& bounds) const override { return textRectForBounds(bounds); }
    ui::Rect placeholderRectForBounds(const ui::Rect& bounds) const override { return bounds; }
};

// The nickname editor behind "lm://nickname" (query "nickname": the name to start from). The
// name is kept on the device only; no request is sent.
// Main thread only.
class LMModifyNicknameViewController : public WViewController, public ui::TextFieldDelegate {
public:
    void initWithNavigatorURL(const std::string& url, const core::ValueMap& query) override;

    std::string title() const override { return "修改昵称"; }
    bool hasPZNavigationBar() const override { return true; }
    bool hideNavigationBar() const override { return true; }
    bool autoGenerateBackBarButtonItem() const override { return true; }

    void viewDidLoad() override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    // An empty name is refused with a hint; any other becomes the current user's name.
    void saveNickname();

    std::string m_nickName;
    std::shared_ptr<NickNameTextField> m_textField;
    std::shared_ptr<ui::Button> m_commitButton;
};
