/*
 * Builds the root tab screen and keeps it in step with other parts of the app. viewDidLoad creates
 * the tabs from class names, draws a hairline on the tab bar, sets up the reminder bar and follows
 * two download manager flags that switch tabs. The reminder bar is added while the user is signed
 * in and allowed only on the discover tab. When its shown state changes, the discover tab's lists
 * under it have their bottom inset moved by the bar's height. Subscriptions live in m_lifetime,
 * and their handlers hold the controller only weakly.
 */
#include "app/frame/LMRootViewController.h"

#include "app/Classes/Session/WUser.h"
#include "app/Classes/Log/PZLogManager.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WViewController+TabBase.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "platform/core/Assert.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Guard.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Screen.h"

LM_REGISTER_CLASS(ui::ViewController, LMRootViewController);

std::vector<std::string> LMRootViewController::viewControllerClassNames() const
{
    LM_ASSERT_MAIN();
    return {"LMDiscoverViewController", "LMMyCourseViewController", "LMPersonViewController"};
}

void LMRootViewController::viewDidAppear(bool animated)
{
    LM_ASSERT_MAIN();
    ui::TabBarController::viewDidAppear(animated);
    // std::exchange returns the old flag, so the notification is posted on the first appearance
    // only.
    if (std::exchange(m_appeared, true))
        return;
    core::NotificationCenter::defaultCenter().post(WLoadingDidFinishNotificationName);
}

void LMRootViewController::viewDidLoad()
{
    ui::TabBarController::viewDidLoad();
    setAutomaticallyAdjustsScrollViewInsets(false);
    setEdgesForExtendedLayout(ui::RectEdge::None);
    setupTabs();
    addHairline();
    setupNoticeBar();
    observeDownloadManager();
}

void LMRootViewController::observeDownloadManager()
{
    // This creates the download manager, which reloads the downloads left from the last run.
    auto manager = LMDownloadManager::sharedInstance();
    auto weak = weakSelf<LMRootViewController>();
    std::weak_ptr<LMDownloadManager> weakManager = manager;
    // The reference capture serves only this call; the subscribed handler holds the manager
    // weakly, so the controller does not keep it alive.
    auto follow = [&](core::Observable<bool> LMDownloadManager::*flag, Tab tab) {
        m_lifetime += ((*manager).*flag).subscribe(core::guarded(weak, [this, weakManager, flag, tab](bool go) {
            auto manager = weakManager.lock();
            if (!go || !manager)
                return;
            // A true flag selects the tab and is set back to false, so each request switches once;
            // false values, that reset included, are ignored.
            setSelectedIndex(tab);
            ((*manager).*flag).set(false);
        }));
    };
    follow(&LMDownloadManager::isGoingtoMyCourse, MyCourse);
    follow(&LMDownloadManager::isGoingtoMyAccount, MyAccount);
}

void LMRootViewController::setupTabs()
{
    std::vector<std::shared_ptr<ui::ViewController>> tabs;
    for (const auto& name : viewControllerClassNames()) {
        // A plain initialisation: no route query applies to a tab root.
        auto screen = core::ClassRegistry::create<ui::ViewController>(name);
        if (!screen)
            continue;
        // Only WViewController screens get a tab bar item from TabBase; other screens keep their
        // own.
        if (auto base = std::dynamic_pointer_cast<WViewController>(screen))
            screen->setTabBarItem(TabBase::createTabBarItem(*base));
        tabs.push_back(std::move(screen));
    }
    setViewControllers(std::move(tabs));
}

void LMRootViewController::addHairline()
{
    const auto& bar = tabBar();
    // One physical pixel high: 1 divided by the screen scale, e.g. 0.5 points at scale 2.
    auto hairline = std::make_shared<ui::View>(ui::Rect{0, 0, bar->bounds().width(), 1 / ui::Screen::main().scale()});
    // Flexible width with a flexible bottom margin keeps the line full width along the top of the
    // bar's background.
    hairline->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleBottomMargin);
    hairline->setBackgroundColor(WColorWithGray(215));
    bar->backgroundView()->addSubview(hairline);
}

void LMRootViewController::setupNoticeBar()
{
    m_noticeBar = core::ClassRegistry::create<LMRootNoticeBar>(noticeBarClassName());
    if (!m_noticeBar)
        return;
    const ui::Rect bounds = view()->bounds();
    m_noticeBar->setFrame({0, bounds.height() - 92, bounds.width(), 49});
    // The view may still grow once the navigation bar hides: the bar keeps to its bottom.
    m_noticeBar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    // Starts hidden; each later change of its shown state calls insetListsUnderBar.
    m_noticeBar->setHidden(true);

    auto weak = weakSelf<LMRootViewController>();
    m_noticeBar->addAction(ui::ControlEvent::TouchUpInside, core::guarded(weak, [this](ui::Control&) { noticeBarTapped(); }));
    m_noticeBar->setShowingChanged(core::guarded(weak, [this] { insetListsUnderBar(); }));
    // Signing in adds the bar to the view and asks it to refresh its notice; signing out removes
    // it.
    m_lifetime += WUser::sharedInstance()->isLoginedSignal().subscribe(core::guarded(weak, [this](bool signedIn) {
        if (signedIn) {
            // The frame is computed again from the current bounds, which can differ from those at
            // setup.
            const ui::Rect bounds = view()->bounds();
            m_noticeBar->setFrame({0, bounds.height() - 92, bounds.width(), 49});
            view()->addSubview(m_noticeBar);
            m_noticeBar->updateNotice();
        } else {
            m_noticeBar->removeFromSuperview();
        }
    }));
}

void LMRootViewController::noticeBarTapped()
{
    PZLogEvent("CourseRecmdRemindEnter");
    // Both id and name must be non-empty to open the course detail; otherwise the tap selects the
    // my-courses tab.
    const std::string courseId = m_noticeBar->courseId(), courseName = m_noticeBar->courseName();
    if (!courseId.empty() && !courseName.empty())
        URLAction::openWithQuery("lm://courseDetail", {{"courseId", courseId}, {"courseName", courseName}}, true);
    else
        setSelectedIndex(MyCourse);
}

void LMRootViewController::tabBar_didSelectItemAtIndex(ui::TabBar& bar, int index)
{
    LM_ASSERT_MAIN();
    ui::TabBarController::tabBar_didSelectItemAtIndex(bar, index);
    // The bar is absent when its class is not registered, hence the check.
    if (m_noticeBar)
        m_noticeBar->setAllowedOnTab(index == Discover);
}

void LMRootViewController::insetListsUnderBar()
{
    // The inset is the bar's height while it shows, else 0; only the change from the last applied
    // inset is applied, e.g. +49 on show and -49 on hide, so a repeated call with no change does
    // nothing.
    const double inset = m_noticeBar && m_noticeBar->isShowing() ? m_noticeBar->frame().height() : 0;
    const double change = inset - std::exchange(m_barInset, inset);
    if (change == 0)
        return;
    // Lists that got the bar's height keep it until it goes, even if the tab's views changed.
    if (inset > 0 && !viewControllers().empty() && viewControllers()[Discover]->isViewLoaded()) {
        m_insetLists.clear();
        const auto tab = viewControllers()[Discover]->view();
        const ui::Rect bar = m_noticeBar->frame();
        std::vector<std::shared_ptr<ui::View>> candidates{tab};
        for (const auto& sub : tab->subviews())
            candidates.push_back(sub);
        for (const auto& v : candidates)
            if (auto list = std::dynamic_pointer_cast<ui::ScrollView>(v); list && list->convertRect(list->bounds(), view().get()).intersects(bar))
                m_insetLists.push_back(list);
    }
    for (const auto& weak : m_insetLists) {
        if (auto list = weak.lock()) {
            ui::EdgeInsets in = list->contentInset();
            // Clamped at 0, so a list whose inset was lowered elsewhere in the meantime never gets
            // a negative one.
            in.bottom = std::max(0.0, in.bottom + change);
            list->setContentInset(in);
        }
    }
    // Once the bar is gone the lists are forgotten, and the next show collects them again.
    if (inset == 0)
        m_insetLists.clear();
}
