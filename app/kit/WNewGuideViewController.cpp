/*
 * Builds the guide screen: a full-screen, aspect-filled picture with a green rounded button near
 * the bottom whose tap calls enterAction, which dismisses the screen. The button is a subview of
 * the image view, not of the screen's view. Clipping keeps the filled picture inside the screen's
 * bounds.
 */
#include "app/kit/WNewGuideViewController.h"

#include "app/kit/UIImage+Stretch.h"
#include "app/kit/UIView+Sizes.h"
#include "app/kit/WHelpers.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/ui/Image.h"

LM_REGISTER_CLASS(ui::ViewController, WNewGuideViewController);

void WNewGuideViewController::viewDidLoad()
{
    // Not the base screen's setup: the picture is the whole screen.
    ui::ViewController::viewDidLoad();
    // The bounds are read once, so every frame is fixed at load.
    const ui::Rect bounds = view()->bounds();

    m_guideImageView = std::make_shared<ui::ImageView>(bounds);
    m_guideImageView->setImage(ui::Image::named("guide.jpg"));
    m_guideImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    m_guideImageView->setClipsToBounds(true);
    // Needed because the button sits inside the image view; without it, the button gets no
    // touches.
    m_guideImageView->setUserInteractionEnabled(true);
    view()->addSubview(m_guideImageView);

    m_enterButton = ui::Button::make(ui::ButtonType::Custom);
    m_enterButton->setTitle("立即体验", ui::ControlState::Normal);
    m_enterButton->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    // One image for both states, so the button keeps its look when pressed.
    const auto green = Stretch::imageWithColor(WColorWithHex(0x2CDC83));
    m_enterButton->setBackgroundImage(green, ui::ControlState::Normal);
    m_enterButton->setBackgroundImage(green, ui::ControlState::Highlighted);
    // A radius of half the 50-point height gives round ends. Clipping makes the background image
    // follow them.
    m_enterButton->layer().setCornerRadius(25);
    m_enterButton->setClipsToBounds(true);
    m_enterButton->layer().setBorderColor(ui::Color::white());
    m_enterButton->layer().setBorderWidth(1);
    m_enterButton->setFrame({0, 0, 220, 50});
    Sizes::setCenterX(*m_enterButton, bounds.width() / 2);
    // The bottom sits 80 points above the screen's bottom. On a 667-point screen, the button spans
    // 537 to 587.
    Sizes::setBottom(*m_enterButton, bounds.height() - 80);
    m_enterButton->addAction(ui::ControlEvent::TouchUpInside,
                             core::guarded(selfAs<WNewGuideViewController>(), [this](ui::Control&) { enterAction(); }));
    m_guideImageView->addSubview(m_enterButton);
}
