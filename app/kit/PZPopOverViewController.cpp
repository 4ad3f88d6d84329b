/*
 * Lays out the pop-over screen: the view given to initWithView is added when the clear page loads
 * and is re-centred on every layout.
 */
#include "app/kit/PZPopOverViewController.h"

#include "platform/core/Assert.h"
#include "platform/ui/Window.h"

void PZPopOverViewController::viewDidLoad()
{
    WViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::clear());
    if (m_popView)
        view()->addSubview(m_popView);
}

void PZPopOverViewController::viewDidLayoutSubviews()
{
    WViewController::viewDidLayoutSubviews();
    if (m_popView)
        m_popView->setCenter({view()->bounds().width() / 2, view()->bounds().height() / 2});
}

void PZPopOverViewController::hide()
{
    LM_ASSERT_MAIN();
    // The isViewLoaded check keeps hide from loading a view that was never shown.
    if (auto window = isViewLoaded() ? view()->window() : nullptr)
        window->setHidden(true);
}
