/*
 * Builds and runs the alert overlay. The constructor creates the white box, its two hairlines, the
 * two buttons and the labels once, and layoutSubviews sizes them from the current text on every
 * pass. Joining a parent runs appear(), which grabs touches, follows the parent's frame and fades
 * in. removeFromSuperview fades out first and detaches only when the fade ends. m_leaving marks
 * that phase, so extra taps, repeated removals and a completion that arrives after the alert is
 * shown again are all ignored.
 */
#include "app/kit/LMLiveAlertView.h"

#include <algorithm>

#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGuard.h"

namespace {
constexpr double kBoxWidth = 270;
constexpr double kButtonHeight = 43;
constexpr double kMargin = 15;
constexpr double kMessageWidth = 240;
// Used for both the fade-in and the fade-out.
constexpr core::Seconds kFade = 0.4;

// No touch lands anywhere while it fades in or out: a button the person has not seen yet, or
// the view under one that is going, would take it.
ui::AnimationOptions fadeOptions()
{
    ui::AnimationOptions options;
    options.blocksAllTouches = true;
    return options;
}

std::shared_ptr<ui::Button> makeButton(const ui::Color& titleColor)
{
    auto button = ui::Button::make(ui::ButtonType::Custom);
    // The stretchable grey fills the whole button frame while it is pressed.
    button->setBackgroundImage(Stretch::imageWithColor(WColorWithGray(230)), ui::ControlState::Highlighted);
    button->setTitleColor(titleColor, ui::ControlState::Normal);
    button->titleLabel()->setFont(WSystemFont(16));
    return button;
}

std::shared_ptr<WLabel> makeLabel()
{
    auto label = std::make_shared<WLabel>();
    label->setFont(WSystemFont(16));
    label->setTextColor(ui::Color::black());
    return label;
}
} // namespace

LMLiveAlertView::LMLiveAlertView(const ui::Rect& frame) : ui::View(frame)
{
    m_line1 = ui::Layer::make();
    m_line2 = ui::Layer::make();
    m_line1->setBackgroundColor(WColorWithGray(204));
    m_line2->setBackgroundColor(WColorWithGray(204));

    m_contentView = std::make_shared<ui::View>();
    m_contentView->setBackgroundColor(ui::Color::white());
    addSubview(m_contentView);
    m_contentView->layer().addSublayer(m_line1);
    m_contentView->layer().addSublayer(m_line2);

    m_button1 = makeButton(WColorWithHex(0x209C61));
    m_contentView->addSubview(m_button1);
    m_button2 = makeButton(ui::Color::black());
    m_contentView->addSubview(m_button2);

    m_titleLabel = makeLabel();
    m_contentView->addSubview(m_titleLabel);
    m_contentLabel = makeLabel();
    // Zero lines lets the message wrap as far as it needs; layoutSubviews caps its width at
    // kMessageWidth.
    m_contentLabel->setNumberOfLines(0);
    m_contentLabel->setTextAlignment(ui::TextAlignment::Center);
    m_contentView->addSubview(m_contentLabel);

    // The dim covering the parent belongs to the overlay itself, while the box keeps its white.
    ui::View::setBackgroundColor(WColorWithHexAlpha(0x222222, 0.7));
    // The buttons live inside this view, so a raw pointer cannot outlive it.
    m_button1->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { buttonAction(m_block1); });
    m_button2->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { buttonAction(m_block2); });
    // Clipping keeps the pressed buttons' grey inside the box's rounded corners.
    m_contentView->setClipsToBounds(true);
}

void LMLiveAlertView::setTitle(const std::string& title)
{
    LM_ASSERT_MAIN();
    m_title = title;
    m_titleLabel->setText(title);
    setNeedsLayout();
}

void LMLiveAlertView::setContent(const std::string& content)
{
    LM_ASSERT_MAIN();
    m_content = content;
    m_contentLabel->setText(content);
    setNeedsLayout();
}

void LMLiveAlertView::setTitle1(const std::string& title)
{
    LM_ASSERT_MAIN();
    m_title1 = title;
    m_button1->setTitle(title, ui::ControlState::Normal);
}

void LMLiveAlertView::setTitle2(const std::string& title)
{
    LM_ASSERT_MAIN();
    m_title2 = title;
    m_button2->setTitle(title, ui::ControlState::Normal);
}

void LMLiveAlertView::buttonAction(const Block& block)
{
    // The first tap wins: the overlay is on its way out.
    if (m_leaving)
        return;
    // Detaching can drop the parent's reference; keep holds the view until the callback returns.
    auto keep = selfPtr();
    // A copy, so the callback runs whole even if it calls setBlock1 or setBlock2 and replaces the
    // member it came from.
    auto run = block;
    // This sets m_leaving, so a second tap during the fade returns at the check above.
    removeFromSuperview();
    if (run)
        run();
}

ui::Rect LMLiveAlertView::followedFrame() const
{
    // Needs a superview; every caller checks first. A keyboard of 216 moves the frame up 108.
    const ui::Rect parent = superview()->bounds();
    return parent.offsetBy(0, -m_keyboardHeight / 2);
}

void LMLiveAlertView::didMoveToSuperview()
{
    ui::View::didMoveToSuperview();
    // Detached, either when the fade-out ends or by any other removal: stop following the parent
    // and release the touch grab.
    if (!superview()) {
        m_following.cancel();
        m_grab.reset();
        return;
    }
    appear();
}

void LMLiveAlertView::appear()
{
    m_leaving = false;
    // Held until the alert starts leaving; it is what makes the alert modal.
    m_grab = std::make_unique<ui::TouchGrab>(selfPtr());
    std::weak_ptr<ui::View> weak = selfPtr();
    // Guarded by the weak pointer, so a frame change after the view is gone runs nothing.
    m_following = superview()->observeFrameChanges(core::guarded(weak, [this] {
        if (superview())
            setFrame(followedFrame());
    }));
    // Set now, because the observer fires only on later changes to the parent's frame.
    setFrame(followedFrame());
    setAlpha(0);
    // A question that comes under a finger is new to it until it has been in sight a moment.
    ui::TapGuard::shared().layerCame(*this, true);
    ui::View::animate(kFade, 0, fadeOptions(), [this] { setAlpha(1); });
}

void LMLiveAlertView::removeFromSuperview()
{
    LM_ASSERT_MAIN();
    if (m_leaving)
        return;
    m_leaving = true;
    m_following.cancel();
    m_grab.reset();
    std::weak_ptr<ui::View> weak = selfPtr();
    // The completion checks m_leaving again. If showIn brought the alert back during the fade,
    // appear() has cleared the flag, and the old fade leaves it in place.
    ui::View::animate(kFade, 0, fadeOptions(), [this] { setAlpha(0); }, core::guarded(weak, [this](bool) {
        if (m_leaving)
            ui::View::removeFromSuperview();
    }));
}

void LMLiveAlertView::showIn(const std::shared_ptr<ui::View>& parent)
{
    LM_ASSERT_MAIN();
    // Read before addSubview. When the alert is still fading out in this same parent, appear()
    // runs here to clear m_leaving and fade back in.
    const bool staying = m_leaving && superview() == parent;
    parent->addSubview(selfPtr());
    if (staying)
        appear();
}

void LMLiveAlertView::setHidden(bool hidden)
{
    LM_ASSERT_MAIN();
    // Hiding goes through the fading removal, so a hidden alert leaves its parent rather than
    // staying hidden in it.
    if (hidden)
        removeFromSuperview();
    else
        ui::View::setHidden(false);
}

void LMLiveAlertView::layoutSubviews()
{
    ui::View::layoutSubviews();
    m_titleLabel->sizeToFit();
    Sizes::setCenterX(*m_titleLabel, kBoxWidth / 2);
    Sizes::setTop(*m_titleLabel, kMargin);

    // The message wraps at 240 points, with no limit on height.
    const ui::Size message = m_contentLabel->sizeThatFits({kMessageWidth, ui::kUnlimited});
    m_contentLabel->setBounds({{0, 0}, message});
    Sizes::setCenterX(*m_contentLabel, kBoxWidth / 2);
    Sizes::setTop(*m_contentLabel, Sizes::bottom(*m_titleLabel) + kMargin);

    const double w = kBoxWidth;
    // With the title bottom at 35 and a 40-point message starting at 50: h = 90 + 15 + 43 = 148.
    const double h = Sizes::bottom(*m_contentLabel) + kMargin + kButtonHeight;
    m_contentView->setBounds({{0, 0}, {w, h}});
    m_contentView->setCenter({bounds().midX(), bounds().midY()});
    // The corners round by 4 unless the box is smaller than that.
    m_contentView->layer().setCornerRadius(std::min({h, w, 4.0}));

    // One device pixel: 0.5 points at scale 2.
    const double pixel = 1 / ui::Screen::main().scale();
    m_line1->setFrame({0, h - kButtonHeight - pixel, w, pixel});
    // The vertical line starts at the horizontal line's y and separates the two half-width
    // buttons.
    m_line2->setFrame({w / 2, m_line1->frame().y(), pixel, kButtonHeight});
    m_button1->setFrame({0, h - kButtonHeight, w / 2, kButtonHeight});
    m_button2->setFrame({w / 2, h - kButtonHeight, w / 2, kButtonHeight});
}
