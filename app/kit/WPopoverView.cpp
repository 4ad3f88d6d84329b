/*
 * A full-screen overlay that shows a content view centred on the key window. create builds the
 * view and then calls initWithView, where a subclass's blurryBackground decides whether a
 * background image view and a tint layer are made. Each time it is shown, setHidden takes a new
 * blurred snapshot, re-adds and re-centres the content, adds itself to the key window and fades
 * in. Hiding removes it from its superview. layoutSubviews keeps the background layers filling it.
 */
#include "app/kit/WPopoverView.h"

#include "app/kit/UIImage+Blurry.h"
#include "app/kit/UIView+Sizes.h"
#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGuard.h"
#include "platform/ui/Window.h"

std::shared_ptr<WPopoverView> WPopoverView::create(std::shared_ptr<ui::View> view)
{
    auto pop = std::make_shared<WPopoverView>();
    pop->initWithView(std::move(view));
    return pop;
}

WPopoverView::WPopoverView() : ui::View(ui::Screen::main().bounds()) {}

void WPopoverView::initWithView(std::shared_ptr<ui::View> view)
{
    LM_ASSERT_MAIN();
    m_view = std::move(view);
    // It starts hidden through the base call, so the first setHidden(false) goes through the full
    // show path.
    ui::View::setHidden(true);
    setUserInteractionEnabled(true);
    setBackgroundColor(ui::Color::clear());
    // Without blur there are no background views and the overlay stays transparent.
    if (!blurryBackground())
        return;
    // A black tint at 0.3 under the blurred image, with a dark grey layer at 0.3 above it.
    m_bgView = std::make_shared<ui::ImageView>(bounds());
    m_bgView->setBackgroundColor(ui::Color::black().withAlpha(0.3));
    addSubview(m_bgView);
    m_overlay = std::make_shared<ui::View>(bounds());
    m_overlay->setBackgroundColor(ui::Color::rgb(33 / 255.0, 33 / 255.0, 33 / 255.0, 0.3));
    m_bgView->addSubview(m_overlay);
}

void WPopoverView::setHidden(bool hidden)
{
    LM_ASSERT_MAIN();
    if (hidden == isHidden())
        return;
    if (hidden) {
        ui::View::setHidden(true);
        // Hiding detaches the view, so each show adds it to the key window again.
        removeFromSuperview();
        return;
    }
    auto window = ui::Window::keyWindow();
    // The snapshot is taken before this view joins the key window, so only the screen behind is
    // blurred.
    if (m_bgView && window)
        if (auto snapshot = Sizes::imageFromView(*window))
            // A box of 81 points: a blur radius of 40.
            m_bgView->setImage(Blurry::blurryImageWithBlurLevel(*snapshot, 0.82));
    // The content is added and centred on each show, using the current bounds.
    if (m_view) {
        addSubview(m_view);
        m_view->setCenter({bounds().width() / 2, bounds().height() / 2});
    }
    setAlpha(0);
    // Without a key window the view is not added anywhere, but it is still unhidden and animated.
    if (window)
        window->addSubview(selfPtr());
    ui::TapGuard::shared().layerCame(*this, true);
    ui::View::setHidden(false);
    std::weak_ptr<View> weak = selfPtr();
    // Nothing takes a touch until it has appeared: a fast second tap would reach the screen under it.
    ui::AnimationOptions options;
    options.blocksAllTouches = true;
    // Fades from 0 to 1 over 0.4 s. The completion sets alpha 1 again.
    ui::View::animate(0.4, 0, options, [this] { setAlpha(1); }, core::guarded(weak, [](View& self, bool) { self.setAlpha(1); }));
}

void WPopoverView::layoutSubviews()
{
    ui::View::layoutSubviews();
    // Both background layers follow the bounds on every layout.
    if (m_bgView)
        m_bgView->setFrame(bounds());
    if (m_overlay && m_bgView)
        m_overlay->setFrame(m_bgView->bounds());
}
