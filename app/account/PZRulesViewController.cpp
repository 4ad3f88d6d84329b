/*
 * Builds the terms page when the view loads. It reads the bundle text and styles it into a
 * multi-line label whose extra line spacing is a tenth of the font's line height. Each web address
 * found by a regular expression becomes a link, and the label sits in a scroll view under the
 * kit's bar. The label is sized once, for the width at load time.
 */
#include "app/account/PZRulesViewController.h"

#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Regex.h"

// Registered under ui::ViewController so the page can be created by its class name.
LM_REGISTER_CLASS(ui::ViewController, PZRulesViewController);

void PZRulesViewController::viewDidLoad()
{
    WViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    const std::string text = core::Bundle::main().contentsOfResource("rules", "txt").value_or("");

    m_label = std::make_shared<WLabel>();
    m_label->setBackgroundColor(ui::Color::clear());
    m_label->setNumberOfLines(0);
    const ui::Font font = WSystemFont(14);
    ui::ParagraphStyle style;
    style.lineSpacing = font.lineHeight() * 0.1;
    m_label->setAttributedText(WAttributedString(text, font, ui::Color::black(), style));
    // Matches "http" or "https" followed by address characters; a trailing '.' or ')' also falls
    // inside the match. Being static, it is compiled only once.
    static const core::Regex webAddress(R"(https?://[A-Za-z0-9._~:/?#@!$&'()*+,;=%-]+)");
    for (const auto& match : webAddress.findAll(text))
        m_label->addLink(match.groups[0], {match.start, match.end - match.start});

    const ui::Rect bounds = view()->bounds();
    const double bar = pzNavigationBarHeight();
    m_scrollView = std::make_shared<ui::ScrollView>(ui::Rect{0, bar, bounds.width(), bounds.height() - bar});
    view()->addSubview(m_scrollView);
    // Subtracting 16 leaves an 8-point margin on each side, and 1e7 lets the height follow the
    // text. On a 320-wide view the label is 304 wide at (8, 8), and the content is the label's
    // height plus 16.
    Sizes::setSize(*m_label, m_label->sizeThatFits({bounds.width() - 16, 1e7}));
    Sizes::setOrigin(*m_label, {8, 8});
    m_scrollView->addSubview(m_label);
    m_scrollView->setContentSize({Sizes::width(*m_scrollView), Sizes::height(*m_label) + 16});
}
