#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Animation.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Transition.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/ControllerTestSupport.h"

using namespace ui;
using uitest::screen;
using Lines = std::vector<std::string>;

namespace {

class NavigationControllerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        log = uitest::makeLog();
        delegate = std::make_shared<uitest::NavigationLog>(log);
        root = screen("A", log);
        nav = std::make_shared<NavigationController>();
        nav->initWithRootViewController(root);
        nav->setDelegate(delegate);
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        window->setRootViewController(nav);
    }

    // The log since the last call.
    Lines take() { return uitest::take(log); }

    bool onScreen(const std::shared_ptr<ViewController>& c) { return uitest::onScreen(c, window); }

    uitest::Log log;
    std::shared_ptr<uitest::NavigationLog> delegate;
    std::shared_ptr<uitest::LoggedScreen> root;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<Window> window;
    lmtest::UIDriver driver;
};

// A screen that shows or hides the bar as it appears, as the client's screens do; it lays out
// below the bar it shows.
struct BarScreen : uitest::LoggedScreen {
    BarScreen(std::string name, uitest::Log log, bool hidesBar) : LoggedScreen(std::move(name), std::move(log)), hides(hidesBar)
    {
        setEdgesForExtendedLayout(RectEdge::None);
    }
    void viewWillAppear(bool animated) override
    {
        LoggedScreen::viewWillAppear(animated);
        navigationController()->setNavigationBarHidden(hides, animated);
    }
    bool hides;
};

} // namespace

TEST_F(NavigationControllerTest, PushAndPopCallTheLifeCycleInOrder)
{
    EXPECT_EQ(take(), (Lines{"A.load", "A.willAppear", "willShow A", "A.didAppear", "didShow A"}));

    auto b = screen("B", log);
    std::weak_ptr<ViewController> weakB = b;
    nav->pushViewController(b, true);
    b.reset();
    EXPECT_EQ(take(), (Lines{"B.load", "A.willDisappear", "B.willAppear", "willShow B"}));
    EXPECT_TRUE(nav->isTransitioning());
    EXPECT_FALSE(driver.tapAt({200, 300})) << "touches are held off while the screens slide";
    advance(Transition::kDuration);
    loop().runUntilIdle();
    EXPECT_EQ(take(), (Lines{"A.didDisappear", "B.didAppear", "didShow B"}));
    EXPECT_EQ(nav->topViewController(), weakB.lock());
    EXPECT_EQ(weakB.lock()->navigationController(), nav);
    EXPECT_FALSE(onScreen(root));
    EXPECT_EQ(weakB.lock()->view()->frame(), (Rect{0, 0, 375, 667}));

    // The bar's back button is titled after the screen below and pops the stack.
    auto back = nav->navigationBar()->backButton();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentTitle(), "A");
    ASSERT_TRUE(driver.tap(back));
    EXPECT_EQ(take(), (Lines{"B.willDisappear", "A.willAppear", "willShow A"}));
    ASSERT_TRUE(driver.playFramesUntilIdle());
    EXPECT_EQ(take(), (Lines{"B.didDisappear", "A.didAppear", "didShow A", "B.destroyed"}));
    EXPECT_TRUE(weakB.expired());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_TRUE(onScreen(root));
    EXPECT_FALSE(nav->navigationBar()->backButton());
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr) << "the root stays";
}

TEST_F(NavigationControllerTest, PopToRootSkipsTheScreensInBetween)
{
    auto b = screen("B", log), c = screen("C", log);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    nav->pushViewController(c, false); // already there: ignored
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    take();

    auto popped = nav->popToRootViewControllerAnimated(false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{b, c}));
    // B never shows; C leaves, A comes back, all before the call returned.
    EXPECT_EQ(take(), (Lines{"C.willDisappear", "A.willAppear", "willShow A", "C.didDisappear", "A.didAppear", "didShow A"}));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(c->parentViewController(), nullptr);
    EXPECT_TRUE(nav->popToViewController(b, false).empty()) << "not in the stack";
}

TEST_F(NavigationControllerTest, AChangeDuringATransitionFinishesItFirst)
{
    auto b = screen("B", log), c = screen("C", log);
    nav->pushViewController(b, true);
    nav->pushViewController(c, false);
    EXPECT_EQ(take(), (Lines{"A.load", "A.willAppear", "willShow A", "A.didAppear", "didShow A", "B.load",
                             "A.willDisappear", "B.willAppear", "willShow B", "A.didDisappear", "B.didAppear",
                             "didShow B", "C.load", "B.willDisappear", "C.willAppear", "willShow C", "B.didDisappear",
                             "C.didAppear", "didShow C"}));
    ASSERT_TRUE(driver.playFramesUntilIdle());
    EXPECT_TRUE(take().empty()) << "the finished push reports nothing later";
    EXPECT_TRUE(onScreen(c));
    EXPECT_FALSE(onScreen(b));
}

TEST_F(NavigationControllerTest, DragFromTheLeftEdgePops)
{
    nav->pushViewController(screen("B", log), false);
    take();

    // Too far from the edge, then switched off: nothing moves.
    driver.drag({60, 300}, {360, 300});
    nav->interactivePopGestureRecognizer()->setEnabled(false);
    driver.drag({5, 300}, {360, 300});
    nav->interactivePopGestureRecognizer()->setEnabled(true);
    ASSERT_TRUE(driver.playFramesUntilIdle());
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    // A short drag puts the screen back, with the appearance calls turned round.
    driver.drag({5, 300}, {60, 300});
    ASSERT_TRUE(driver.playFramesUntilIdle());
    EXPECT_EQ(take(), (Lines{"B.willDisappear", "A.willAppear", "willShow A", "B.willAppear", "A.willDisappear",
                             "B.didAppear", "A.didDisappear"}));
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    // Past a third of the width it pops.
    auto w = window->bounds().width();
    window->sendTouch(TouchPhase::Began, {5, 300});
    window->sendTouch(TouchPhase::Moved, {40, 300});
    window->sendTouch(TouchPhase::Moved, {200, 300});
    EXPECT_DOUBLE_EQ(nav->topViewController()->view()->frame().x(), 195) << "the screen follows the finger";
    window->sendTouch(TouchPhase::Ended, {200, 300});
    ASSERT_TRUE(driver.playFramesUntilIdle());
    EXPECT_EQ(take(), (Lines{"B.willDisappear", "A.willAppear", "willShow A", "B.didDisappear", "A.didAppear", "didShow A",
                             "B.destroyed"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(root->view()->frame(), (Rect{0, 0, w, 667}));
}

TEST_F(NavigationControllerTest, HidingTheBarGivesTheScreenTheWholeView)
{
    root->setEdgesForExtendedLayout(RectEdge::None);
    window->updateIfNeeded();
    EXPECT_EQ(root->view()->frame(), (Rect{0, 64, 375, 603}));

    nav->setNavigationBarHidden(true, true);
    EXPECT_FALSE(nav->navigationBar()->isHidden()) << "it slides away first";
    ASSERT_TRUE(driver.playFramesUntilIdle());
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    EXPECT_EQ(root->view()->frame(), (Rect{0, 0, 375, 667}));

    nav->setNavigationBarHidden(false, false);
    EXPECT_FALSE(nav->navigationBar()->isHidden());
    EXPECT_EQ(root->view()->frame(), (Rect{0, 64, 375, 603}));
}

// A screen that shows the bar pushed over one that hides it (and popped back): the bar is never
// drawn above its place; it comes in and leaves sideways with the screen that has it, and the
// arriving screen lies under it from the first frame, while the leaving one keeps its place.
TEST_F(NavigationControllerTest, ABarThatComesOrGoesWithAPushMovesWithTheScreens)
{
    auto under = std::make_shared<BarScreen>("H", log, true);
    auto top = std::make_shared<BarScreen>("B", log, false);
    nav->pushViewController(under, false);
    ASSERT_TRUE(driver.playFramesUntilIdle());
    window->updateIfNeeded();
    const auto& bar = nav->navigationBar();
    ASSERT_TRUE(bar->isHidden());

    nav->pushViewController(top, true);
    for (int frame = 0; nav->isTransitioning(); ++frame) {
        SCOPED_TRACE(frame);
        window->updateIfNeeded();
        EXPECT_FALSE(bar->isHidden());
        EXPECT_EQ(bar->frame().minY(), 0) << "drawn above its place";
        EXPECT_EQ(bar->frame().minX(), top->view()->frame().minX()) << "it moves with the arriving screen";
        EXPECT_EQ(top->view()->frame().minY(), 64);
        EXPECT_EQ(under->view()->frame().minY(), 0) << "the leaving screen sinks";
        EXPECT_EQ(under->view()->frame().height(), 667);
        advance(1.0 / 60);
        loop().runUntilIdle();
    }
    ASSERT_TRUE(driver.playFramesUntilIdle());
    EXPECT_EQ(bar->frame(), (Rect{0, 0, 375, 64}));
    EXPECT_EQ(top->view()->frame(), (Rect{0, 64, 375, 603}));

    nav->popViewControllerAnimated(true);
    advance(1.0 / 60);
    loop().runUntilIdle();
    EXPECT_EQ(bar->frame().minY(), 0);
    EXPECT_GT(bar->frame().minX(), 0) << "it leaves with the screen that has it";
    ASSERT_TRUE(driver.playFramesUntilIdle());
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(under->view()->frame(), (Rect{0, 0, 375, 667}));
}

// A drag back let go before a third, between a screen that shows the bar and one that hides it
// (either way round): the screen that stays and the bar end exactly as they were before the
// drag, though the screen below showed or hid the bar while it was being uncovered.
TEST_F(NavigationControllerTest, ADragLetGoEarlyPutsTheScreenAndItsBarBackAsTheyWere)
{
    for (const bool underHides : {true, false}) {
        SCOPED_TRACE(underHides ? "a screen with the bar over one without" : "a screen without the bar over one with");
        auto under = std::make_shared<BarScreen>("U", log, underHides);
        auto top = std::make_shared<BarScreen>("T", log, !underHides);
        nav->pushViewController(under, false);
        nav->pushViewController(top, false);
        ASSERT_TRUE(driver.playFramesUntilIdle());
        const auto& bar = nav->navigationBar();
        const Rect frame = top->view()->frame(), barFrame = bar->frame();
        const bool barHidden = bar->isHidden();
        ASSERT_EQ(nav->isNavigationBarHidden(), !underHides);
        ASSERT_EQ(frame.minY(), underHides ? 64 : 0);

        window->sendTouch(TouchPhase::Began, {5, 300});
        window->sendTouch(TouchPhase::Moved, {40, 300});
        window->sendTouch(TouchPhase::Moved, {100, 300});
        EXPECT_EQ(nav->isNavigationBarHidden(), underHides) << "the screen below has the bar as it wants it";
        EXPECT_EQ(top->view()->frame(), frame.offsetBy(95, 0)) << "the leaving screen only slides";
        window->sendTouch(TouchPhase::Ended, {100, 300});
        ASSERT_TRUE(driver.playFramesUntilIdle());
        window->updateIfNeeded();

        EXPECT_EQ(nav->topViewController(), top);
        EXPECT_EQ(top->view()->frame(), frame);
        EXPECT_EQ(nav->isNavigationBarHidden(), !underHides);
        EXPECT_EQ(bar->isHidden(), barHidden);
        EXPECT_EQ(bar->frame(), barFrame);
        EXPECT_FALSE(onScreen(under));
        EXPECT_FALSE(nav->isTransitioning());

        nav->popToRootViewControllerAnimated(false);
        ASSERT_TRUE(driver.playFramesUntilIdle());
    }
}

// A drag back between a screen that has the bar and one that hides it (either way round): the bar
// goes with the screen that has it as the finger moves, showing that screen's item, and nothing
// in the bar's area is left black. Let go early, the window is drawn exactly as before; past a
// third, the bar ends as the screen below wants it.
TEST_F(NavigationControllerTest, TheBarFollowsTheFingerWithTheScreenThatHasIt)
{
    const Color underColour = Color::hex(0xE04040), topColour = Color::hex(0x4040E0);
    auto near = [](const Color& a, const Color& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 0.1; };
    auto samePixels = [](const Image& a, const Image& b) {
        if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
            return false;
        for (int x = 0; x < a.pixelWidth(); ++x)
            for (int y = 0; y < a.pixelHeight(); ++y)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return false;
        return true;
    };
    for (const bool leavingHasBar : {true, false}) {
        SCOPED_TRACE(leavingHasBar ? "a screen with the bar over one without" : "a screen without the bar over one with");
        auto under = std::make_shared<BarScreen>("U", log, leavingHasBar);
        auto top = std::make_shared<BarScreen>("T", log, !leavingHasBar);
        nav->pushViewController(under, false);
        nav->pushViewController(top, false);
        ASSERT_TRUE(driver.playFramesUntilIdle());
        under->view()->setBackgroundColor(underColour);
        top->view()->setBackgroundColor(topColour);
        window->updateIfNeeded();
        const auto& bar = nav->navigationBar();
        const Rect barFrame = bar->frame();
        const bool barHidden = bar->isHidden();
        const auto before = window->snapshot(1);
        const auto barOf = [&](const std::shared_ptr<ViewController>& screen) { return screen->view()->frame().minX(); };

        window->sendTouch(TouchPhase::Began, {5, 300});
        for (const double x : {40.0, 70.0, 100.0}) {
            SCOPED_TRACE(x);
            window->sendTouch(TouchPhase::Moved, {x, 300});
            window->updateIfNeeded();
            ASSERT_FALSE(bar->isHidden());
            EXPECT_EQ(bar->frame().minY(), 0);
            EXPECT_EQ(bar->frame().minX(), barOf(leavingHasBar ? top : under)) << "it goes with the screen that has it";
            EXPECT_EQ(bar->titleLabel()->text(), leavingHasBar ? "T" : "U");
            EXPECT_EQ(bar->backButton() != nullptr, true) << "its screen's way back";
            const auto drawn = window->snapshot(1);
            const double edge = top->view()->frame().minX();
            for (const int y : {5, 30, 60})
                for (int px = 0; px < 375; ++px) {
                    const Color c = drawn->pixel(px, y);
                    ASSERT_GT(c.r + c.g + c.b, 0.3) << "black in the bar's area at " << px << "," << y;
                }
            // Over the leaving screen: its bar, or its own top when only the screen below has one.
            EXPECT_EQ(near(drawn->pixel(int(edge) + 20, 30), topColour), !leavingHasBar);
            if (x == 100) {
                const char* dir = std::getenv("LM_SCREENSHOTS");
                EXPECT_TRUE(drawn->writePNG(std::filesystem::path(dir ? dir : home().string()) /
                                            (leavingHasBar ? "drag-back-bar-leaves.png" : "drag-back-bar-arrives.png")));
            }
        }
        window->sendTouch(TouchPhase::Ended, {100, 300});
        ASSERT_TRUE(driver.playFramesUntilIdle());
        window->updateIfNeeded();
        EXPECT_EQ(bar->frame(), barFrame);
        EXPECT_EQ(bar->isHidden(), barHidden);
        EXPECT_EQ(bar->topItem(), top->navigationItem());
        EXPECT_TRUE(samePixels(*before, *window->snapshot(1))) << "let go early, all is drawn as before";

        driver.drag({5, 300}, {300, 300});
        ASSERT_TRUE(driver.playFramesUntilIdle());
        window->updateIfNeeded();
        EXPECT_EQ(nav->topViewController(), under);
        EXPECT_EQ(bar->isHidden(), leavingHasBar);
        EXPECT_EQ(bar->frame(), (Rect{0, leavingHasBar ? -64.0 : 0.0, 375, 64}));
        EXPECT_EQ(bar->topItem(), under->navigationItem());
        EXPECT_EQ(under->view()->frame().minY(), leavingHasBar ? 0 : 64);
        nav->popToRootViewControllerAnimated(false);
        ASSERT_TRUE(driver.playFramesUntilIdle());
    }
}

// The screen dragged away is told it leaves before the stack drops it; what it runs then may
// close it itself (its own close falling due in a loop spun in place). One screen goes.
TEST_F(NavigationControllerTest, AScreenThatClosesItselfAsItIsDraggedAwayTakesNoOtherWithIt)
{
    struct ClosingScreen : uitest::LoggedScreen {
        using LoggedScreen::LoggedScreen;
        void willMoveToParentViewController(ViewController* parent) override
        {
            LoggedScreen::willMoveToParentViewController(parent);
            if (auto nav = navigationController(); !parent && !closed && nav && nav->topViewController().get() == this) {
                closed = true;
                nav->popViewControllerAnimated(true);
            }
        }
        bool closed = false;
    };
    auto b = screen("B", log);
    nav->pushViewController(b, false);
    nav->pushViewController(std::make_shared<ClosingScreen>("C", log), false);
    ASSERT_TRUE(driver.playFramesUntilIdle());
    driver.drag({5, 300}, {300, 300});
    ASSERT_TRUE(driver.playFramesUntilIdle());
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root, b}));
    EXPECT_TRUE(onScreen(b));
    EXPECT_FALSE(nav->isTransitioning());
}

// A screen knows it leaves from the moment its container tells it, whether it overrides the hook
// or not, popped or dragged away, until it is pushed again.
TEST_F(NavigationControllerTest, AScreenKnowsItLeavesFromTheMomentItIsToldUntilItIsPushedAgain)
{
    auto b = screen("B", log);
    for (const bool dragged : {false, true}) {
        SCOPED_TRACE(dragged ? "dragged away" : "popped");
        nav->pushViewController(b, false);
        ASSERT_TRUE(driver.playFramesUntilIdle());
        EXPECT_FALSE(b->isLeavingParent());
        if (dragged) {
            driver.drag({5, 300}, {300, 300});
        } else {
            nav->popViewControllerAnimated(true);
            EXPECT_TRUE(b->isLeavingParent()) << "told as the pop starts";
        }
        ASSERT_TRUE(driver.playFramesUntilIdle());
        EXPECT_TRUE(b->isLeavingParent());
        EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root}));
    }
}

// A bar's small buttons take a fingertip beside them: at least 44 by 44 points around each,
// upright or on a bar turned a quarter with a full-screen player; where two such areas meet, the
// nearer button takes the tap.
TEST_F(NavigationControllerTest, BarButtonsTakeTapsAFingertipBesideThem)
{
    std::vector<std::string> taps;
    const auto button = [&](const std::string& name, Size size) {
        auto b = Button::make(ButtonType::Custom);
        b->setImage(Image::filled(Color::black(), size), ControlState::Normal);
        b->sizeToFit();
        b->addAction(ControlEvent::TouchUpInside, [&taps, name](Control&) { taps.push_back(name); });
        return b;
    };
    auto back = button("back", {12, 21});
    auto share = button("share", {20, 20});
    auto more = button("more", {20, 20});
    auto item = std::make_shared<NavigationItem>();
    item->setLeftBarButtonItem(std::make_shared<BarButtonItem>(back));
    item->setRightBarButtonItems({std::make_shared<BarButtonItem>(more), std::make_shared<BarButtonItem>(share)});
    auto bar = std::make_shared<NavigationBar>();
    bar->pushNavigationItem(item, false);
    auto turned = std::make_shared<View>();
    struct Case {
        std::string button;
        Point beside; // from the button's own top left
        std::string tapped;
    };
    const std::vector<Case> cases = {
        {"back", {-5, 10}, "back"},  {"back", {12 + 5, 10}, "back"},   {"back", {6, -9}, "back"},
        {"back", {6, 21 + 9}, "back"}, {"back", {12 + 30, 10}, ""},     {"share", {-3, 10}, "share"},
        {"more", {20 + 3, 10}, "more"}, {"share", {20 + 6, 10}, "more"},  {"more", {-6, 10}, "share"},
    };
    for (const bool fullScreen : {false, true}) {
        SCOPED_TRACE(fullScreen ? "full screen" : "portrait");
        window->setRootViewController(nullptr);
        if (fullScreen) {
            // The player's content, turned a quarter, with a bar of its own along its top.
            turned->setCenter(window->bounds().center());
            turned->setBounds({0, 0, window->bounds().height(), window->bounds().width()});
            turned->setTransform(AffineTransform::rotation(M_PI / 2));
            window->addSubview(turned);
            bar->setFrame({0, 0, turned->bounds().width(), NavigationBar::kContentHeight});
            turned->addSubview(bar);
        } else {
            bar->setFrame({0, 0, window->bounds().width(), 64});
            window->addSubview(bar);
        }
        window->layoutIfNeeded();
        bar->layoutIfNeeded();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.button + " " + std::to_string(c.beside.x) + "," + std::to_string(c.beside.y));
            const auto& target = c.button == "back" ? back : c.button == "share" ? share : more;
            taps.clear();
            advance(1); // each case a tap of its own, not a double tap's second
            window->tap(target->convertPoint(c.beside, nullptr));
            EXPECT_EQ(taps, c.tapped.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.tapped});
        }
        bar->removeFromSuperview();
        turned->removeFromSuperview();
    }
}
