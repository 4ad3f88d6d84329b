/*
 * Builds the about page when its view loads. A green panel runs from under the bar to 130 points
 * above the view's bottom and holds the app picture, a two-line slogan and the version. The grey
 * strip below the panel holds the terms and legal notice. The constructor picks a vertical offset
 * from the main screen's height before the view exists, and viewDidLoad reads it when placing the
 * picture. Everything else is laid out in one pass from the view's bounds.
 */
#include "app/account/PZAboutViewController.h"

#include "app/Classes/Settings/LMAppVersion.h"
#include "app/Classes/Settings/LMSettings.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WLabel.h"
#include "platform/core/ClassRegistry.h"
#include "platform/net/Url.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(ui::ViewController, PZAboutViewController);

namespace {

const char* const kLegalNotice = "Copyright © Morvane 在线课程 保留所有权利";

// Makes a clear, left-aligned label with any number of lines, sized to its text, where every line
// is 20 points tall. A font whose own line is 17 points gets 3 points of spacing, and a font whose
// line is over 20 points gets none rather than negative spacing.
std::shared_ptr<WLabel> leftLabel(const std::string& text, double size, const ui::Color& colour)
{
    auto label = std::make_shared<WLabel>();
    label->setBackgroundColor(ui::Color::clear());
    label->setNumberOfLines(0);
    label->setTextAlignment(ui::TextAlignment::Left);
    ui::ParagraphStyle style;
    style.alignment = ui::TextAlignment::Left;
    // A 20-point line: the font's own line plus the rest as spacing.
    style.lineSpacing = std::max(0.0, 20 - WSystemFont(size).lineHeight());
    label->setAttributedText(WAttributedString(text, WSystemFont(size), colour, style));
    Sizes::w_sizeToFit(*label);
    return label;
}

} // namespace

PZAboutViewController::PZAboutViewController()
{
    // A 480-point-tall screen gives -20, which lifts the picture from y 85 to y 65 inside the
    // panel; any taller screen gives 0.
    m_offSet = ui::Screen::main().bounds().height() > 480 ? 0 : -20;
}

void PZAboutViewController::viewDidLoad()
{
    WViewController::viewDidLoad();
    view()->setBackgroundColor(WColorWithHex(0xF0F0F0));
    const ui::Rect bounds = view()->bounds();
    const double bar = pzNavigationBarHeight();
    // The panel starts under the bar and stops 130 points above the view's bottom, leaving a grey
    // strip for the notice.
    auto panel = std::make_shared<ui::View>(ui::Rect{0, bar, bounds.width(), bounds.height() - bar - 130});
    panel->setBackgroundColor(WColorWithHex(0x209C61));
    view()->addSubview(panel);

    auto icon = std::make_shared<ui::ImageView>(ui::Image::named("appicon-aboutnew"));
    icon->setFrame({0, m_offSet + 85, 79, 79});
    Sizes::setCenterX(*icon, bounds.width() / 2);
    panel->addSubview(icon);

    ui::ParagraphStyle centred = WParagraphStyleWithLineSpacing(6.5);
    centred.alignment = ui::TextAlignment::Center;
    // A missing or unparsable course site root leaves the second slogan line empty instead of
    // failing.
    const auto site = net::parseURL(LMSettings::shared().text("courseSiteRoot"));
    ui::AttributedString slogan = WAttributedString("外语学习专业平台\n", WSystemFont(23), ui::Color::white(), centred);
    slogan.append(WAttributedString(site ? site->host : std::string(), WBoldSystemFont(12), ui::Color::white(), centred));
    auto sloganLabel = std::make_shared<WLabel>();
    sloganLabel->setNumberOfLines(2);
    sloganLabel->setAttributedText(slogan);
    Sizes::w_sizeToFit(*sloganLabel);
    Sizes::setCenterX(*sloganLabel, bounds.width() / 2);
    Sizes::setTop(*sloganLabel, Sizes::bottom(*icon) + 43);
    panel->addSubview(sloganLabel);

    const std::string version = appVersion();
    auto versionLabel = leftLabel("当前版本 " + version, 14, ui::Color::white());
    Sizes::setLeft(*versionLabel, 18);
    // The version's bottom sits 13 points above the panel's bottom edge, in panel coordinates.
    Sizes::setBottom(*versionLabel, Sizes::height(*panel) - 13);
    panel->addSubview(versionLabel);

    auto notice = leftLabel(std::string("使用条款与隐私政策\n") + kLegalNotice, 11, WColorWithHex(0x09BC64));
    Sizes::setLeft(*notice, 18);
    // The notice is added to the page view, not to the panel, so its bottom sits 16 points above
    // the view's bottom, inside the grey strip.
    Sizes::setBottom(*notice, bounds.height() - 16);
    view()->addSubview(notice);
}
