/*
 * Edits the nickname on the device only. The route's query gives the starting text. viewDidLoad
 * builds the field and puts a save button in the navigation item. Saving writes the name straight
 * to the shared user and closes the screen.
 */
#include "app/account/LMModifyNicknameViewController.h"

#include "app/Classes/Session/WUser.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"

LM_REGISTER_CLASS(ui::ViewController, LMModifyNicknameViewController);

ui::Rect NickNameTextField::textRectForBounds(const ui::Rect& bounds) const
{
    // Insets the text 18 points on each side, so a 375-point field keeps 339 points for text.
    return {bounds.x() + 18, bounds.y(), bounds.width() - 36, bounds.height()};
}

void LMModifyNicknameViewController::initWithNavigatorURL(const std::string&, const core::ValueMap& query)
{
    LM_ASSERT_MAIN();
    // Runs before viewDidLoad, which copies m_nickName into the field. A query without a nickname
    // starts the field empty.
    m_nickName = RouteQuery::text(query, "nickname").value_or("");
}

void LMModifyNicknameViewController::viewDidLoad()
{
    WViewController::viewDidLoad();
    view()->setBackgroundColor(WColorWithGray(240));
    m_textField = std::make_shared<NickNameTextField>(ui::Rect{0, pzNavigationBarHeight() + 14, view()->bounds().width(), 48});
    m_textField->setBackgroundColor(ui::Color::white());
    m_textField->setClearButtonMode(ui::TextFieldViewMode::Always);
    m_textField->setText(m_nickName);
    m_textField->setDelegate(selfAs<LMModifyNicknameViewController>());
    view()->addSubview(m_textField);

    m_commitButton = ui::Button::make(ui::ButtonType::Custom);
    m_commitButton->setTitle("保存", ui::ControlState::Normal);
    m_commitButton->titleLabel()->setFont(WBoldSystemFont(14));
    m_commitButton->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    m_commitButton->sizeToFit();
    auto weak = weakSelf<LMModifyNicknameViewController>();
    m_commitButton->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { saveNickname(); }));
    wNavigationItem()->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(m_commitButton));
}

void LMModifyNicknameViewController::touchesBegan(const ui::TouchSet& touches, const ui::Event& event)
{
    LM_ASSERT_MAIN();
    WViewController::touchesBegan(touches, event);
    // A touch anywhere outside the field ends editing and lowers the keyboard.
    view()->endEditing(true);
}

void LMModifyNicknameViewController::saveNickname()
{
    LM_ASSERT_MAIN();
    // Only an empty text is refused. A name made only of spaces is kept as typed.
    if (m_textField->text().empty()) {
        showHint("请输入正确的昵称", 1);
        return;
    }
    // The new name is stored before the screen closes.
    WUser::sharedInstance()->setUserName(m_textField->text());
    dismiss();
}
