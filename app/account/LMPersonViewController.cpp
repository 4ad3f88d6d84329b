/*
 * Builds the account tab: a green header with the avatar and the name, then thirteen tappable rows
 * in a scroll view. Each row's title, action and grouping comes from lists indexed by row. The
 * header name and avatar, the phone label and the balance label follow user and account
 * observables for as long as the screen lives. Each time the screen appears, the first four rows
 * show only for a signed-in learner, and the rows from the message center down move to close or
 * open the gap. Layout then sizes the scroll content to the last row.
 */
#include "app/account/LMPersonViewController.h"

#include <limits>

#include "app/Classes/Session/LMCellphone.h"
#include "app/Classes/Settings/LMContact.h"
#include "app/Classes/Session/WUser.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/commerce/LMAccountManager.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/UIImage+Stretch.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/WebImage.h"

LM_REGISTER_CLASS(ui::ViewController, LMPersonViewController);

namespace {

// Row titles in column order, with the index where each group starts.
const char* const kTitles[] = {"绑定手机", "账户余额", "收货地址", "我的订单", "消息中心",   "下载中心",   "在线咨询",
                               "客服热线", "自助服务", "其他联系方式", "意见反馈", "满意度调查", "设置"};
// kTitles, the actions list in viewDidLoad, kMsgCenter and startsGroup's indices must stay in
// step. Adding a title shifts every index after it.
constexpr size_t kRowCount = std::size(kTitles);
// This is the index of "消息中心". Rows before it need a signed-in learner and are hidden otherwise.
constexpr size_t kMsgCenter = 4;
// Groups begin at "绑定手机", "消息中心", "在线咨询" and "意见反馈". A 5-point gap comes before a group's first
// row; other rows are one pixel apart.
bool startsGroup(size_t index) { return index == 0 || index == 4 || index == 6 || index == 10; }

// "http" in any letter case and anywhere in the text counts, not only at the start.
bool containsHttp(const std::string& text)
{
    std::string lower = text;
    for (auto& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("http") != std::string::npos;
}

} // namespace

LMPersonViewController::LMPersonViewController()
{
    // The tab item is set in the constructor, so the tab bar can show it before the view loads.
    setTabBarItem(std::make_shared<ui::TabBarItem>(*tabBarItemName(), tabBarImage(), selectedTabBarImage()));
}

std::shared_ptr<ui::Image> LMPersonViewController::tabBarImage() const { return ui::Image::named("ico_me_normal"); }
std::shared_ptr<ui::Image> LMPersonViewController::selectedTabBarImage() const { return ui::Image::named("ico_me_current"); }

// Finds a row by comparing its title with kTitles by index. It returns null for an unknown title,
// or before viewDidLoad fills m_rows.
std::shared_ptr<ui::Button> LMPersonViewController::row(const std::string& title) const
{
    LM_ASSERT_MAIN();
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (title == kTitles[i])
            return m_rows[i];
    return nullptr;
}

void LMPersonViewController::viewDidLoad()
{
    WScrollViewController::viewDidLoad();
    view()->setBackgroundColor(WColorWithHex(0xF0F0F0));
    setupLoginView();

    auto weak = weakSelf<LMPersonViewController>();
    using Action = std::function<void()>;
    // One action per row, in kTitles order. Only the message center, download center and hotline
    // actions reach back into the screen.
    const Action actions[kRowCount] = {
        [] { PZLogEvent("AccountBoundTab"); URLAction::open("lm://bindcellphone"); },
        [] { PZLogEvent("AccountAccountTab"); URLAction::open("lm://account"); },
        [] { PZLogEvent("AccountAddressTab"); URLAction::open("lm://address"); },
        [] { URLAction::open("lm://my_order"); },
        [this] { gotoMsgCenter(); },
        [this] { gotoDownloadCenter(); },
        [] { URLAction::openWithQuery("lm://webview", {{"url", LMContact::customerChatURL()}}, true); },
        [this] { callHotline(); },
        [] { URLAction::openWithQuery("lm://webview", {{"url", LMSettings::shared().text("courseSiteRoot") + "/sw/m/1019046"}}, true); },
        [] { URLAction::open("lm://other_contact"); },
        [] { PZLogEvent("AccountFBTab"); URLAction::open("lm://feedback"); },
        [] { PZLogEvent("AccountNPSTab"); URLAction::open("lm://nps"); },
        [] { PZLogEvent("AccountSetTab"); URLAction::open("lm://setting"); },
    };
    const double pixel = 1 / ui::Screen::main().scale();
    double top = Sizes::bottom(*m_loginView);
    // Rows stack down from the header, 48 points each. Example at scale 2: row 0 spans 194.5 to
    // 242.5, and row 1 starts one pixel later at 243.
    for (size_t i = 0; i < kRowCount; ++i) {
        auto button = commonButtonWithIndicator(true);
        button->setTitle(kTitles[i], ui::ControlState::Normal);
        // Each closure keeps its own copy of its row's action. core::guarded drops taps once the
        // screen has gone.
        button->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [action = actions[i]](ui::Control&) { action(); }));
        if (i > 0)
            top += startsGroup(i) ? 5 : pixel;
        Sizes::setTop(*button, top);
        top = Sizes::bottom(*button);
        scrollView()->addSubview(button);
        m_rows.push_back(button);
    }
    // This must come after the loop, because addRowLabels looks rows up by title in m_rows.
    addRowLabels();
}

void LMPersonViewController::setupLoginView()
{
    const double width = view()->bounds().width();
    // A fixed 194.5-point header, with the 45-point round avatar centered in it.
    m_loginView = std::make_shared<ui::View>(ui::Rect{0, 0, width, 194.5});
    m_loginView->setBackgroundColor(WColorWithHex(0x09BC64));
    scrollView()->addSubview(m_loginView);

    m_userBtn = ui::Button::make(ui::ButtonType::Custom);
    m_userBtn->setFrame({0, 0, 45, 45});
    m_userBtn->setCenter({width / 2, 194.5 / 2});
    m_userBtn->layer().setCornerRadius(22.5);
    m_userBtn->setClipsToBounds(true);
    auto weak = weakSelf<LMPersonViewController>();
    m_userBtn->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { userAction(); }));
    m_loginView->addSubview(m_userBtn);

    m_nameLabel = std::make_shared<WLabel>();
    m_nameLabel->setFont(WSystemFont(15));
    m_nameLabel->setTextColor(ui::Color::white());
    m_nameLabel->setTextAlignment(ui::TextAlignment::Center);
    m_nameLabel->setText("立即登录");
    m_loginView->addSubview(m_nameLabel);

    auto user = WUser::sharedInstance();
    std::weak_ptr<ui::Button> weakButton = m_userBtn;
    // Guarded by the button rather than the screen, so the subscription acts only while the button
    // exists.
    m_lifetime += user->observeUserIcon().subscribe(core::guarded(weakButton, [weakButton](const std::string& icon) {
        auto button = weakButton.lock();
        // The placeholder through the loader too, so a picture still on its way for the learner
        // who signed out does not land after it.
        if (icon.empty())
            ui::WebImage::setBackgroundImage(button, "", ui::ControlState::Normal, ui::Image::named("pictures"));
        else if (containsHttp(icon))
            ui::WebImage::setBackgroundImage(button, icon, ui::ControlState::Normal, ui::Image::named("pictures"));
    }));
    // The name label's width depends on the name, so the label is sized and re-centered on every
    // change.
    m_lifetime += user->observeUserName().subscribe(core::guarded(weak, [this](const std::string& name) {
        m_nameLabel->setText(name.empty() ? "立即登录" : name);
        // A long name ends inside the header rather than off both edges of the screen.
        Sizes::sizeToFitSize(*m_nameLabel, {Sizes::width(*m_loginView) - 30, std::numeric_limits<double>::max()});
        Sizes::setCenterX(*m_nameLabel, Sizes::width(*m_loginView) / 2);
        // Placed 10 points below the avatar, which is fixed in the header.
        Sizes::setTop(*m_nameLabel, Sizes::bottom(*m_userBtn) + 10);
    }));
}

void LMPersonViewController::addRowLabels()
{
    // Adds a 12-point grey label, right-aligned, ending 43 points before the row's right edge and
    // centered vertically in the row.
    auto rightLabel = [](const std::shared_ptr<ui::Button>& row, const std::string& first) {
        auto label = std::make_shared<WLabel>();
        label->setTextAlignment(ui::TextAlignment::Right);
        label->setFont(WSystemFont(12));
        label->setTextColor(WColorWithGray(102));
        label->setText(first);
        Sizes::w_sizeToFit(*label);
        Sizes::setRight(*label, Sizes::width(*row) - 43);
        Sizes::setCenterY(*label, Sizes::height(*row) / 2);
        row->addSubview(label);
        return label;
    };
    // Starts with the masked empty number. The cellphone subscription then replaces it with the
    // masked current number each time the number changes.
    m_phoneLabel = rightLabel(row("绑定手机"), LMCellphone::masked(""));
    std::weak_ptr<WLabel> phone = m_phoneLabel;
    m_lifetime += WUser::sharedInstance()->observeCellphone().subscribe(
        core::guarded(phone, [phone](const std::string& number) { phone.lock()->setText(LMCellphone::masked(number)); }));

    // Eleven blanks size the label for a balance of several digits.
    m_balanceLabel = rightLabel(row("账户余额"), "           学习币");
    std::weak_ptr<WLabel> balance = m_balanceLabel;
    // The whole balance is shown as is: 120 coins become "120学习币". The label is not resized, so
    // its starting width bounds what fits.
    m_lifetime += LMAccountManager::sharedInstance()->observeCoin().subscribe(
        core::guarded(balance, [balance](const int& coins) { balance.lock()->setText(std::to_string(coins) + "学习币"); }));

    // The hotline row gets a two-line label instead of rightLabel's single line.
    auto hotlineRow = row("客服热线");
    m_hotlineLabel = std::make_shared<WLabel>();
    m_hotlineLabel->setNumberOfLines(2);
    ui::ParagraphStyle style = WParagraphStyleWithLineSpacing(4);
    style.alignment = ui::TextAlignment::Right;
    style.lineBreakMode = ui::LineBreakMode::WordWrap;
    // The bold green number, then the grey hours, both right-aligned with 4 points between lines.
    ui::AttributedString text = WAttributedString(LMContact::hotline() + "\n", WBoldSystemFont(12), WColorWithHex(0x209C61), style);
    text.append(WAttributedString("周一至周五9:30-20:30", WSystemFont(11), WColorWithHex(0x9B9B9B), style));
    m_hotlineLabel->setAttributedText(text);
    Sizes::w_sizeToFit(*m_hotlineLabel);
    Sizes::setRight(*m_hotlineLabel, Sizes::width(*hotlineRow) - 43);
    Sizes::setCenterY(*m_hotlineLabel, Sizes::height(*hotlineRow) / 2);
    hotlineRow->addSubview(m_hotlineLabel);
}

std::shared_ptr<ui::Button> LMPersonViewController::commonButtonWithIndicator(bool indicator)
{
    LM_ASSERT_MAIN();
    const double width = view()->bounds().width();
    auto button = ui::Button::make(ui::ButtonType::Custom);
    button->setFrame({0, 0, width, 48});
    button->titleLabel()->setFont(WSystemFont(14));
    button->setTitleColor(WColorWithHex(0x222222), ui::ControlState::Normal);
    button->setBackgroundImage(Stretch::imageWithColor(ui::Color::white()), ui::ControlState::Normal);
    button->setBackgroundImage(Stretch::imageWithColor(WColorWithHex(0xF0F0F0)), ui::ControlState::Highlighted);
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    // The title is inset 15 points on the left and width-135 on the right. In a 375-point row that
    // leaves 120 points, keeping it clear of the right-hand labels.
    button->setTitleEdgeInsets({0.5, 15, 0.5, width - 135});
    auto arrow = std::make_shared<ui::ImageView>(ui::Image::named("setting_indicator.png"));
    // The arrow view is always added. Without an indicator it is hidden and not positioned.
    arrow->setHidden(!indicator);
    if (indicator) {
        Sizes::setCenterY(*arrow, 24);
        Sizes::setRight(*arrow, width - 15);
    }
    button->addSubview(arrow);
    return button;
}

void LMPersonViewController::viewWillAppear(bool animated)
{
    LM_ASSERT_MAIN();
    WScrollViewController::viewWillAppear(animated);
    // Sign-in can change while this screen is hidden, so row visibility is rechecked on every
    // appearance.
    reloadLoginView();
    view()->setNeedsLayout();
}

void LMPersonViewController::reloadLoginView()
{
    LM_ASSERT_MAIN();
    const bool signedIn = WUser::sharedInstance()->isLogined();
    for (size_t i = 0; i < kMsgCenter; ++i)
        m_rows[i]->setHidden(!signedIn);
    const double pixel = 1 / ui::Screen::main().scale();
    // Signed in, the message center row sits below four 48-point rows (192 points), with three
    // one-pixel gaps between them and the 5-point group gap. Signed out, it sits right under the
    // header.
    Sizes::setTop(*m_rows[kMsgCenter], Sizes::bottom(*m_loginView) + (signedIn ? 192 + 3 * pixel + 5 : 0));
    placeLowerRows();
}

void LMPersonViewController::placeLowerRows()
{
    const double pixel = 1 / ui::Screen::main().scale();
    // Each later row follows the one above it, so the message center row must be placed first.
    for (size_t i = kMsgCenter + 1; i < kRowCount; ++i)
        Sizes::setTop(*m_rows[i], Sizes::bottom(*m_rows[i - 1]) + (startsGroup(i) ? 5 : pixel));
}

void LMPersonViewController::viewDidLayoutSubviews()
{
    WScrollViewController::viewDidLayoutSubviews();
    auto scroll = scrollView();
    scroll->setFrame(view()->bounds());
    // The content height is the bottom of the last row plus 40 points, but never less than the
    // scroll view's own height, so the tab can always scroll at least its own height.
    const double height = std::max(Sizes::bottom(*m_rows.back()) + 40, Sizes::height(*scroll));
    scroll->setContentSize({Sizes::width(*scroll), height});
}

void LMPersonViewController::userAction()
{
    // Signed in, the avatar opens the profile. Otherwise it opens the login route, and the event
    // is logged after the route opens.
    if (WUser::sharedInstance()->isLogined()) {
        PZLogEvent("AccountIDBtn");
        URLAction::open("lm://profile");
    } else {
        URLAction::open("lm://login");
        PZLogEvent("AccountEntryBtn");
    }
}

void LMPersonViewController::gotoMsgCenter()
{
    // Signed out, only a hint is shown. The row itself stays visible.
    if (!WUser::sharedInstance()->isLogined()) {
        showHint("请先登录", 1);
        return;
    }
    PZLogEvent("AccountMCTab");
    URLAction::open("lm://msgCenter");
}

void LMPersonViewController::gotoDownloadCenter()
{
    if (!WUser::sharedInstance()->isLogined()) {
        showHint("请先登录", 1);
        return;
    }
    PZLogEvent("AccountDownloadCenterBtn");
    // Passes status 1 while the download manager lists any item still downloading; otherwise the
    // center opens with no query.
    if (!LMDownloadManager::sharedInstance()->downloadingItems().empty())
        URLAction::openWithQuery("lm://download_center", {{"status", 1}});
    else
        URLAction::open("lm://download_center");
}

void LMPersonViewController::callHotline()
{
    PZLogEvent("AccountServiceTab");
    // The dial goes through LMContact, given the scroll view.
    LMContact::dial(*scrollView(), LMContact::hotline());
}
