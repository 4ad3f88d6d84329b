#include <cstdlib>

#include "app/Classes/Session/WUser.h"
#include "app/frame/LMRootViewController.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WNavigationController.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WViewController+TabBase.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/services/HostedAnalytics.h"
#include "testing/Fresh.h"
#include "testing/LoggedEvents.h"
#include "testing/UIDriver.h"

// Stand-ins for the tab roots and the reminder bar, under names of their own.
class RootTestTab : public WViewController {
public:
    RootTestTab(std::string name, std::string image) : m_name(std::move(name)), m_image(std::move(image)) {}
    std::optional<std::string> tabBarItemName() const override { return m_name; }
    // Tab images are looked up as "ico_<image>_normal" and "ico_<image>_current". The first test
    // compares the tab items against these same named images.
    std::shared_ptr<ui::Image> tabBarImage() const override { return ui::Image::named("ico_" + m_image + "_normal"); }
    std::shared_ptr<ui::Image> selectedTabBarImage() const override { return ui::Image::named("ico_" + m_image + "_current"); }
    bool hideNavigationBar() const override { return true; }

private:
    std::string m_name, m_image;
};
class RootTestDiscover : public RootTestTab {
public:
    RootTestDiscover() : RootTestTab("发现课程", "discover") {}
    // Gives the discover tab a tall scroll view with 2000 points of content that resizes with the
    // view. The last test reads the bottom inset the bar gives it.
    void viewDidLoad() override
    {
        RootTestTab::viewDidLoad();
        list = std::make_shared<ui::ScrollView>(view()->bounds());
        list->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        list->setContentSize({375, 2000});
        view()->addSubview(list);
    }
    std::shared_ptr<ui::ScrollView> list;
};
class RootTestCourses : public RootTestTab {
public:
    RootTestCourses() : RootTestTab("我的课程", "class") {}
};
class RootTestPerson : public RootTestTab {
public:
    RootTestPerson() : RootTestTab("我的账户", "me") {}
};
// Counts refreshes and unhides itself only when the static live flag is set. The course id and
// name come from fields the test sets before tapping.
class RootTestNoticeBar : public LMRootNoticeBar {
public:
    // As the catalogue's bar does when its reply finds a live course.
    void updateNotice() override
    {
        ++updates;
        if (live)
            setHidden(false);
    }
    // Set before sign-in, while the bar is not yet in the view.
    static inline bool live = false;
    std::string courseId() const override { return id; }
    std::string courseName() const override { return name; }
    int updates = 0;
    std::string id, name;
};
class RootTestRoot : public LMRootViewController {
public:
    std::vector<std::string> viewControllerClassNames() const override
    {
        // "RootTestNotBuilt" is never registered, so the root cannot build it. The tab count of
        // three shows that such a name is skipped.
        return {"RootTestDiscover", "RootTestNotBuilt", "RootTestCourses", "RootTestPerson"};
    }
    std::string noticeBarClassName() const override { return "RootTestNoticeBar"; }
};
// Keeps the query it was opened with, so a test can read the course id and name passed by a tap on
// the bar.
class RootTestDetail : public WViewController {
public:
    void initWithNavigatorURL(const std::string&, const core::ValueMap& query) override { this->query = query; }
    core::ValueMap query;
};
LM_REGISTER_CLASS(ui::ViewController, RootTestDiscover);
LM_REGISTER_CLASS(ui::ViewController, RootTestCourses);
LM_REGISTER_CLASS(ui::ViewController, RootTestPerson);
LM_REGISTER_CLASS(ui::ViewController, RootTestRoot);
LM_REGISTER_CLASS(ui::ViewController, RootTestDetail);
// The bar is registered as a view, because the root builds it from noticeBarClassName.
LM_REGISTER_CLASS(ui::View, RootTestNoticeBar);

namespace {

class LMRootViewControllerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        // The flag is static and the last test sets it to true, so each test resets it here.
        RootTestNoticeBar::live = false;
        auto nav = WNavigator::navigator();
        nav->urlMap().add("lm://root", "RootTestRoot");
        nav->urlMap().add("lm://courseDetail", "RootTestDetail");
    }
    std::shared_ptr<RootTestRoot> openRoot()
    {
        auto root = std::dynamic_pointer_cast<RootTestRoot>(URLAction::open("lm://root"));
        WNavigator::navigator()->window()->makeKeyAndVisible();
        // Playing frames until idle lets the root load its view and tabs before a test inspects
        // them.
        ui.playFramesUntilIdle();
        return root;
    }
    // The bar in the root's view, shown or not; null while it is not placed.
    std::shared_ptr<RootTestNoticeBar> bar(LMRootViewController& root)
    {
        return lmtest::viewIn<RootTestNoticeBar>(root.view());
    }
    // Setting a user id counts as a sign-in, and the root places its reminder bar in response.
    static void signIn() { WUser::sharedInstance()->setUserID(core::Json("7")); }

    lmtest::UIDriver ui;
};

} // namespace

TEST_F(LMRootViewControllerTest, TabsComeInOrderWithTheirItemsAndAHairlineOverTheBar)
{
    auto root = openRoot();
    ASSERT_TRUE(root);
    EXPECT_TRUE(Navigation::hideNavigationBar(*root));
    EXPECT_TRUE(root->navigationController()->isNavigationBarHidden());
    // The real root's default list, compared directly; the test root overrides it.
    EXPECT_EQ(LMRootViewController().viewControllerClassNames(),
              (std::vector<std::string>{"LMDiscoverViewController", "LMMyCourseViewController", "LMPersonViewController"}));

    const auto& tabs = root->viewControllers();
    ASSERT_EQ(tabs.size(), 3u) << "a class the program lacks is left out";
    const char* titles[] = {"发现课程", "我的课程", "我的账户"};
    const char* images[] = {"discover", "class", "me"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(tabs[i]->title(), titles[i]);
        const auto item = tabs[i]->tabBarItem();
        EXPECT_EQ(item->title(), titles[i]);
        EXPECT_EQ(item->image(), ui::Image::named(std::string("ico_") + images[i] + "_normal"));
        EXPECT_EQ(item->selectedImage(), ui::Image::named(std::string("ico_") + images[i] + "_current"));
        EXPECT_EQ(item->titlePositionAdjustment(), (ui::Offset{0, 3}));
        EXPECT_EQ(item->titleTextAttributes(ui::ControlState::Selected).foregroundColor, ui::Color::gray(1));
        EXPECT_EQ(item->titleTextAttributes(ui::ControlState::Normal).foregroundColor, WColorWithGray(109));
        EXPECT_EQ(item->titleTextAttributes(ui::ControlState::Normal).font->pointSize(), 12);
        EXPECT_TRUE(item->backgroundImage(ui::ControlState::Selected));
        EXPECT_NE(item->backgroundImage(ui::ControlState::Selected), item->backgroundImage(ui::ControlState::Normal));
    }
    EXPECT_EQ(root->selectedIndex(), 0);

    const auto& background = root->tabBar()->backgroundView()->subviews();
    ASSERT_EQ(background.size(), 1u);
    // The tab bar background holds exactly one subview, a half-point hairline across the full
    // width at its top.
    EXPECT_EQ(background[0]->frame(), (ui::Rect{0, 0, root->tabBar()->bounds().width(), 0.5}));
    EXPECT_EQ(background[0]->backgroundColor(), WColorWithGray(215));

    ASSERT_TRUE(ui.tap(root->tabBar()->buttonAtIndex(2)));
    EXPECT_EQ(root->selectedIndex(), 2);
    EXPECT_TRUE(tabs[2]->isVisible());

    const char* dir = std::getenv("LM_SCREENSHOTS");
    EXPECT_TRUE(ui.writePNG(std::filesystem::path(dir ? dir : home().string()) / "root-tabs.png"));
}

TEST_F(LMRootViewControllerTest, TheReminderBarFollowsTheSignInAndShowsOnTheFirstTabOnly)
{
    auto root = openRoot();
    EXPECT_FALSE(bar(*root)) << "signed out at launch: no bar";

    signIn();
    auto notice = bar(*root);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->superview(), root->view());
    // The bar is 49 points high and its top sits 92 points above the bottom of the 667-point view.
    // That puts it at y = 575, so it ends 43 points above the bottom.
    EXPECT_EQ(notice->frame(), (ui::Rect{0, 667 - 92, 375, 49}));
    EXPECT_EQ(notice->updates, 1);

    // Selecting a tab in code hides the bar just as a tap does. Tapping back to the first tab
    // shows it again.
    root->setSelectedIndex(1);
    EXPECT_TRUE(notice->isHidden());
    ASSERT_TRUE(ui.tap(root->tabBar()->buttonAtIndex(2)));
    EXPECT_TRUE(notice->isHidden());
    ASSERT_TRUE(ui.tap(root->tabBar()->buttonAtIndex(0)));
    EXPECT_FALSE(notice->isHidden());

    WUser::sharedInstance()->logout();
    // On logout the bar leaves the view, but the test keeps its pointer. The next sign-in puts the
    // same object back.
    EXPECT_FALSE(notice->superview());
    EXPECT_FALSE(bar(*root));
    // The bar keeps to the bottom of the view as it is when the bar goes in.
    root->view()->setFrame({0, 0, 375, 603});
    signIn();
    // With the view 603 points tall at sign-in, the bar sits at 603 - 92 = 511. Resizing the view
    // to 667 afterwards moves it to 575.
    EXPECT_EQ(notice->superview(), root->view());
    EXPECT_EQ(notice->updates, 2) << "every sign-in refreshes the bar";
    EXPECT_EQ(notice->frame(), (ui::Rect{0, 603 - 92, 375, 49}));
    root->view()->setFrame({0, 0, 375, 667});
    EXPECT_EQ(notice->frame(), (ui::Rect{0, 667 - 92, 375, 49}));
}

TEST_F(LMRootViewControllerTest, ATapOnTheBarOpensTheOneLiveCourseElseTheMyCoursesTab)
{
    // Starting analytics with a key lets the tap events be logged and counted by name.
    services::HostedAnalytics::shared().startWithAppKey("k", 0, "App Store");
    auto root = openRoot();
    signIn();
    root->setSelectedIndex(0);
    ui.playFramesUntilIdle();
    auto notice = bar(*root);
    ASSERT_TRUE(notice);

    notice->id = "12";
    notice->name = "数学";
    ASSERT_TRUE(ui.tap(notice));
    ui.playFramesUntilIdle();
    auto detail = std::dynamic_pointer_cast<RootTestDetail>(root->navigationController()->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->query.at("courseId").text(), "12");
    EXPECT_EQ(detail->query.at("courseName").text(), "数学");
    EXPECT_EQ(lmtest::eventsNamed("CourseRecmdRemindEnter").size(), 1u);
    root->navigationController()->popViewControllerAnimated(false);
    ui.playFramesUntilIdle();

    notice->id.clear(); // several live courses
    ASSERT_TRUE(ui.tap(notice));
    // With no single course id, the tap selects the my-courses tab at index 1 and pushes nothing.
    // The bar hides, since that tab is not the first.
    EXPECT_EQ(root->selectedIndex(), 1);
    EXPECT_TRUE(notice->isHidden());
    EXPECT_EQ(root->navigationController()->topViewController(), root);
    EXPECT_EQ(lmtest::eventsNamed("CourseRecmdRemindEnter").size(), 2u) << "every tap logs, whatever it opens";
}

TEST_F(LMRootViewControllerTest, TheDownloadManagerFlagsSelectATabAndFallBackToNo)
{
    auto root = openRoot();
    auto manager = LMDownloadManager::sharedInstance();
    signIn();
    struct Case {
        // A pointer to a member lets one loop set either flag on the shared manager.
        core::Observable<bool> LMDownloadManager::*flag;
        int tab;
    };
    const Case cases[] = {{&LMDownloadManager::isGoingtoMyCourse, 1}, {&LMDownloadManager::isGoingtoMyAccount, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        root->setSelectedIndex(0);
        ((*manager).*c.flag).set(true);
        EXPECT_EQ(root->selectedIndex(), c.tab);
        EXPECT_FALSE(((*manager).*c.flag).get());
        ASSERT_TRUE(bar(*root));
        EXPECT_TRUE(bar(*root)->isHidden()) << "the selection took the same path as a tap";
    }
}

// The bar shows only over the discover tab, even when its reply comes while another tab shows
// (a sign-in made there); while it shows, the list under it can scroll its end clear of it.
TEST_F(LMRootViewControllerTest, TheShownBarKeepsToTheFirstTabAndTheListScrollsClearOfIt)
{
    auto root = openRoot();
    // Set before any sign-in, so the bar's refresh unhides it. It still stays hidden when the
    // first tab is not showing.
    RootTestNoticeBar::live = true;
    auto discover = std::dynamic_pointer_cast<RootTestDiscover>(root->viewControllers().at(0));
    ASSERT_TRUE(discover && discover->list);

    for (int tab : {1, 2}) {
        SCOPED_TRACE(tab);
        ASSERT_TRUE(ui.tap(root->tabBar()->buttonAtIndex(tab)));
        signIn();
        ui.playFramesUntilIdle();
        ASSERT_TRUE(bar(*root));
        EXPECT_TRUE(bar(*root)->isHidden()) << "the reply came while another tab showed";
        // Logs out so the next round's sign-in places the bar anew.
        WUser::sharedInstance()->logout();
    }

    ASSERT_TRUE(ui.tap(root->tabBar()->buttonAtIndex(0)));
    signIn();
    ui.playFramesUntilIdle();
    auto notice = ui.find<RootTestNoticeBar>();
    ASSERT_TRUE(notice) << "shown over the first tab";
    // The inset equals the bar's 49-point height.
    EXPECT_EQ(discover->list->contentInset().bottom, 49);
    // Scrolled to its end, the list's last point is above the bar.
    const auto& list = *discover->list;
    // Scrolls to the largest offset: content height plus bottom inset minus visible height. With a
    // 618-point-tall list this would be 2000 + 49 - 618 = 1431.
    discover->list->setContentOffset({0, 2000 + list.contentInset().bottom - list.bounds().height()});
    // Converts the end of the content into the root view's coordinates, so it can be compared with
    // the bar's top edge.
    const ui::Point end = list.convertPoint({0, 2000}, root->view().get());
    EXPECT_LE(end.y, notice->frame().minY());

    ASSERT_TRUE(ui.tap(root->tabBar()->buttonAtIndex(1)));
    EXPECT_EQ(discover->list->contentInset().bottom, 0) << "no bar, no inset";
    ASSERT_TRUE(ui.tap(root->tabBar()->buttonAtIndex(0)));
    EXPECT_EQ(discover->list->contentInset().bottom, 49);
    WUser::sharedInstance()->logout();
    EXPECT_EQ(discover->list->contentInset().bottom, 0);
}
