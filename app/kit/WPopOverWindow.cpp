/*
 * Shows a view in a dimmed window at alert level, with a pop-over root screen built around the
 * view. create builds the window first and then calls initWithView. setHidden fades the window in
 * and adds it to the process-wide windows() list, whose strong references keep each shown window
 * alive. Hiding takes it out of the list at once.
 */
#include "app/kit/WPopOverWindow.h"

#include <algorithm>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/ProcessState.h"

std::vector<std::shared_ptr<WPopOverWindow>>& WPopOverWindow::windows()
{
    // The list comes from core::ProcessLocal. Its entries are owning pointers, so a window in it
    // needs no other owner.
    return core::ProcessLocal<std::vector<std::shared_ptr<WPopOverWindow>>>::get();
}

std::shared_ptr<WPopOverWindow> WPopOverWindow::create(std::shared_ptr<ui::View> view)
{
    auto window = std::make_shared<WPopOverWindow>();
    window->initWithView(std::move(view));
    return window;
}

WPopOverWindow::WPopOverWindow() : ui::Window(ui::Screen::main().bounds())
{
    setBackgroundColor(ui::Color::black().withAlpha(0.4));
    setWindowLevel(ui::WindowLevelAlert);
    // The window starts hidden through the base call, so it is neither in windows() nor fading.
    ui::Window::setHidden(true);
}

void WPopOverWindow::initWithView(std::shared_ptr<ui::View> view)
{
    LM_ASSERT_MAIN();
    m_view = std::move(view);
    auto root = std::make_shared<PZPopOverViewController>();
    root->initWithView(m_view);
    setRootViewController(root);
}

void WPopOverWindow::setHidden(bool hidden)
{
    LM_ASSERT_MAIN();
    // While the relative screen's loaded view is hidden, both showing and hiding are ignored. A
    // missing screen or an unloaded view does not block.
    if (auto relative = relativeViewController(); relative && relative->isViewLoaded() && relative->view()->isHidden())
        return;
    // Asking for the current state does nothing, so a second show neither restarts the fade nor
    // adds a duplicate entry.
    if (hidden == isHidden())
        return;
    auto& shown = windows();
    if (hidden) {
        ui::Window::setHidden(true);
        std::erase_if(shown, [this](const auto& w) { return w.get() == this; });
        return;
    }
    setAlpha(0);
    ui::Window::setHidden(false);
    std::weak_ptr<View> weak = selfPtr();
    // Fades from 0 to 1 over 0.4 s. The completion sets alpha 1 again.
    ui::View::animate(0.4, [this] { setAlpha(1); }, core::guarded(weak, [](View& self, bool) { self.setAlpha(1); }));
    auto self = std::static_pointer_cast<WPopOverWindow>(selfPtr());
    // The lookup keeps a single entry per window.
    if (std::find(shown.begin(), shown.end(), self) == shown.end())
        shown.push_back(self);
}
