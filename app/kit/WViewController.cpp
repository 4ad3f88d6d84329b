/*
 * Implements the base screen's life cycle, its lazy navigation items, the optional own bar and
 * back button, usage reporting through two process-wide hooks, and the delayed close after a
 * success. closeAfterSuccess stores a success report, and whichever path comes first takes it: the
 * timer, leaving the parent, or a dismissal seen in viewDidDisappear. Hints and loading share one
 * overlay on the view that hudView gives.
 */
#include "app/kit/WViewController.h"

#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/core/ProcessState.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

namespace {
// Process-wide slots for the two report hooks; an empty slot makes its reports do nothing.
struct UsageHooks {
    WViewController::PageViewHook pageView;
    WViewController::EventHook event;
};
UsageHooks& usageHooks()
{
    return core::ProcessLocal<UsageHooks>::get();
}
} // namespace

void WViewController::setPageViewHook(PageViewHook hook)
{
    usageHooks().pageView = std::move(hook);
}

void WViewController::setEventHook(EventHook hook)
{
    usageHooks().event = std::move(hook);
}

void WViewController::reportPageView(const std::string& pageName)
{
    if (const auto& hook = usageHooks().pageView)
        hook(pageName);
}

void WViewController::reportEvent(const std::string& event)
{
    if (const auto& hook = usageHooks().event)
        hook(event);
}

// The base frame is set first, then only the vertical centre moves: under a 44-point-high parent
// the centre's y becomes 22 whatever frame was given. With no parent the frame stays as given.
void PZNavigationBarLabel_::setFrame(const ui::Rect& frame)
{
    ui::Label::setFrame(frame);
    if (auto parent = superview())
        setCenter({center().x, parent->bounds().size.height / 2});
}

std::shared_ptr<ui::NavigationItem> WViewController::navigationItem()
{
    LM_ASSERT_MAIN();
    // Made on first use; the title is copied only then, so a title set afterwards is not carried
    // over here.
    if (!m_navigationItem) {
        m_navigationItem = std::make_shared<_PZNavigationBarItem>();
        if (const std::string t = title(); !t.empty())
            m_navigationItem->setTitle(t);
    }
    return m_navigationItem;
}

std::shared_ptr<ui::NavigationItem> WViewController::wNavigationItem()
{
    LM_ASSERT_MAIN();
    if (!m_wNavigationItem) {
        m_wNavigationItem = std::make_shared<_PZNavigationBarItem>();
        if (const std::string t = title(); !t.empty())
            m_wNavigationItem->setTitle(t);
    }
    return m_wNavigationItem;
}

std::string WViewController::title() const
{
    LM_ASSERT_MAIN();
    const std::string own = ui::ViewController::title();
    // Own title first, then the tab name, then the empty text.
    return own.empty() ? tabBarItemName().value_or("") : own;
}

std::string WViewController::logViewName() const
{
    LM_ASSERT_MAIN();
    return core::ClassRegistry::nameOf(*this);
}

ui::Rect WViewController::boundsUnderPZNavigationBar()
{
    LM_ASSERT_MAIN();
    // With bounds 0,0,375,667 and the default 64-point bar this gives 0,64,375,603.
    ui::Rect frame = view()->bounds();
    frame.origin.y += pzNavigationBarHeight();
    frame.size.height -= pzNavigationBarHeight();
    return frame;
}

void WViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // Screens lay out from the top of their view, under no bar.
    setEdgesForExtendedLayout(ui::RectEdge::None);
    setAutomaticallyAdjustsScrollViewInsets(false);
    view()->setBackgroundColor(ui::Color::white());

    if (autoGenerateBackBarButtonItem()) {
        auto back = std::make_shared<ui::Button>();
        auto normal = backButtonImageForState(ui::ControlState::Normal);
        // With no image for Normal the bundle's back image stands in; Highlighted is set only when
        // the hook gives one.
        back->setImage(normal ? normal : ui::Image::named("nav_back"), ui::ControlState::Normal);
        if (auto highlighted = backButtonImageForState(ui::ControlState::Highlighted))
            back->setImage(highlighted, ui::ControlState::Highlighted);
        back->addAction(ui::ControlEvent::TouchUpInside, core::guarded(selfAs<WViewController>(), [this](ui::Control&) { dismiss(); }));
        back->sizeToFit();
        // The button goes on the own bar's item when the screen has one, else on the system item.
        auto item = std::make_shared<ui::BarButtonItem>(back);
        (hasPZNavigationBar() ? wNavigationItem() : navigationItem())->setLeftBarButtonItem(item);
    }

    if (hasPZNavigationBar()) {
        // Full width at the top, as high as pzNavigationBarHeight; viewDidLayoutSubviews keeps the
        // width current.
        m_pzNavigationBar = std::make_shared<WNavigationBar>(ui::Rect{{0, 0}, {view()->bounds().size.width, pzNavigationBarHeight()}});
        view()->addSubview(m_pzNavigationBar);
        m_pzNavigationBar->pushNavigationItem(wNavigationItem(), false);
    }
}

void WViewController::viewWillAppear(bool animated)
{
    LM_ASSERT_MAIN();
    ui::ViewController::viewWillAppear(animated);
    // Raised on each appearance so views added after load do not cover the own bar.
    if (m_pzNavigationBar)
        view()->bringSubviewToFront(m_pzNavigationBar.get());
    // Status-bar style and the system bar's hidden state are applied on every appearance, so each
    // screen restores its own.
    ui::Application::shared().setStatusBarStyle(preferredStatusBarStyle(), animated);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(hideNavigationBar(), animated);
}

void WViewController::viewDidAppear(bool animated)
{
    LM_ASSERT_MAIN();
    ui::ViewController::viewDidAppear(animated);
    reportPageView(logViewName());
}

void WViewController::viewDidLayoutSubviews()
{
    ui::ViewController::viewDidLayoutSubviews();
    if (m_pzNavigationBar)
        m_pzNavigationBar->setFrame({{0, 0}, {view()->bounds().size.width, pzNavigationBarHeight()}});
}

bool WViewController::dismissIfOnTop()
{
    LM_ASSERT_MAIN();
    if (!Navigation::isOnTop(*this))
        return false;
    dismiss();
    return true;
}

void WViewController::closeAfterSuccess(double seconds, std::function<void()> report)
{
    LM_ASSERT_MAIN();
    m_successReport = std::move(report);
    // The report runs before the close, so the opener hears of the success before the screen
    // leaves.
    core::DispatchQueue::mainQueue().after(seconds, core::guarded(selfAs<WViewController>(), [](WViewController& screen) {
        // Held for the call: the report may let the last owner go.
        auto keep = screen.selfAs<WViewController>();
        screen.reportSuccess();
        screen.closeOnceLetGo();
    }));
}

void WViewController::closeOnceLetGo()
{
    // Dragged back when its close fell due: the drag lands it, or puts it back and the close
    // follows. Looked at again each frame while the finger is down.
    if (Navigation::isBeingDraggedAway(*this)) {
        // 1/60 s, about one frame, between checks while the drag lasts.
        core::DispatchQueue::mainQueue().after(1.0 / 60, core::guarded(selfAs<WViewController>(), [](WViewController& screen) {
            screen.closeOnceLetGo();
        }));
        return;
    }
    // Drag over or none: close only if still on top, so a drag that completed closes nothing more.
    dismissIfOnTop();
}

void WViewController::willMoveToParentViewController(ui::ViewController* parent)
{
    ui::ViewController::willMoveToParentViewController(parent);
    // Leaving its stack: the opener hears of the success now, not a second later or never.
    if (!parent)
        reportSuccess();
}

void WViewController::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    auto navigation = navigationController();
    // Leaving covers a dismissal of the screen itself or of the navigation controller holding it.
    const bool leaving = isBeingDismissed() || (navigation && navigation->isBeingDismissed());
    if (leaving)
        reportSuccess();
}

void WViewController::reportSuccess()
{
    // exchange empties the slot before the call, so the report runs at most once whichever path
    // gets here first, even if the report itself leads back here.
    if (auto report = std::exchange(m_successReport, nullptr))
        report();
}

void WViewController::showHint(const std::string& text, double seconds) { ProgressHUD::showHint(*this, text, seconds); }
void WViewController::showLoading(const std::optional<std::string>& text, bool animated) { ProgressHUD::showLoading(*this, text, animated); }
void WViewController::hideLoading(bool animated) { ProgressHUD::hideLoading(*this, animated); }

namespace ProgressHUD {

namespace {
std::shared_ptr<ui::View> hudView(ui::ViewController& screen)
{
    auto* own = dynamic_cast<WViewController*>(&screen);
    // Screens of this kit use their hudView hook; any other screen uses its root view.
    return own ? own->hudView() : screen.view();
}

std::shared_ptr<ui::ProgressHUD> overlayOn(const std::shared_ptr<ui::View>& view, bool animated)
{
    // An overlay already on the view is reused, so a hint and loading never stack; it removes
    // itself when hidden.
    auto hud = ui::ProgressHUD::HUDForView(view);
    if (!hud)
        hud = ui::ProgressHUD::showHUDAddedTo(view, animated);
    hud->setRemoveFromSuperViewOnHide(true);
    return hud;
}
} // namespace

void showHint(ui::ViewController& screen, const std::string& text, double seconds)
{
    auto view = hudView(screen);
    // Empty text hides every overlay on the view instead of showing a blank hint.
    if (text.empty()) {
        ui::ProgressHUD::hideAllHUDsForView(view, true);
        return;
    }
    auto hud = overlayOn(view, true);
    // The title line is cleared so a loading title does not linger when the overlay is reused.
    hud->setLabelText("");
    hud->setDetailsLabelText(text);
    hud->setDetailsLabelFont(ui::Font::systemFont(14));
    hud->setMode(ui::ProgressHUDMode::Text);
    hud->hide(true, seconds);
}

void showLoading(ui::ViewController& screen, const std::optional<std::string>& text, bool animated)
{
    auto hud = overlayOn(hudView(screen), animated);
    hud->setLabelText(text.value_or(""));
    // Clears the detail line that a reused hint left behind.
    hud->setDetailsLabelText("");
    hud->setMode(ui::ProgressHUDMode::Indeterminate);
}

void hideLoading(ui::ViewController& screen, bool animated)
{
    ui::ProgressHUD::hideAllHUDsForView(hudView(screen), animated);
}

} // namespace ProgressHUD
