/*
 * Checks ViewController's lifecycle in a key window: lazy loading of its view, the layout
 * callbacks, the title carried into the navigation item, modal presentation and dismissal by
 * sliding and by cross dissolve, and replacing the window's root. The fixture makes a logged
 * screen "A" the window's root. Each take() returns the "name.event" lines logged since the
 * previous one, so each check sees only the callbacks its own steps caused, in the order they
 * happened.
 */
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Transition.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"
#include "testing/ControllerTestSupport.h"

using namespace ui;
using uitest::screen;
using Lines = std::vector<std::string>;

namespace {

class ViewControllerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        log = uitest::makeLog();
        root = screen("A", log);
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        window->setRootViewController(root);
        // Cleared so that A's own load and appearance lines do not reach the tests.
        log->clear();
    }
    Lines take() { return uitest::take(log); }
    bool onScreen(const std::shared_ptr<ViewController>& c) { return uitest::onScreen(c, window); }

    uitest::Log log;
    std::shared_ptr<uitest::LoggedScreen> root;
    std::shared_ptr<Window> window;
};

// Notes its layout passes.
struct LayoutCounter : ViewController {
    int will = 0, did = 0;
    void viewWillLayoutSubviews() override { ++will; }
    // did takes the current count of will, so did == 1 shows that will ran before did in the same
    // pass.
    void viewDidLayoutSubviews() override { did += will; }
};

} // namespace

TEST_F(ViewControllerTest, ViewLoadsOnceOnFirstUseAndLayoutIsReported)
{
    auto c = std::make_shared<LayoutCounter>();
    EXPECT_FALSE(c->isViewLoaded());
    auto v = c->view();
    EXPECT_TRUE(c->isViewLoaded());
    // A second call returns the same view, so loading happens only once.
    EXPECT_EQ(c->view(), v);
    EXPECT_EQ(v->nextResponder(), c);

    window->addSubview(v);
    // Layout runs on a turn of the loop, not during addSubview.
    loop().runUntilIdle();
    EXPECT_EQ(c->will, 1);
    EXPECT_EQ(c->did, 1) << "did follows will";

    // The title reaches the items made from it; an item made before keeps following setTitle.
    c->setTitle("我的课程");
    EXPECT_EQ(c->navigationItem()->title(), "我的课程");
    c->setTitle("发现课程");
    EXPECT_EQ(c->navigationItem()->title(), "发现课程");
}

TEST_F(ViewControllerTest, PresentationCoversThePresenterAndANonAnimatedDismissalEndsBeforeReturning)
{
    auto b = screen("B", log);
    auto nav = std::make_shared<NavigationController>();
    nav->initWithRootViewController(b);
    bool presented = false;
    // Animated, so the will callbacks come at once and the did callbacks, with the completion,
    // only after Transition::kDuration.
    root->presentViewController(nav, true, [&] { presented = true; });
    EXPECT_EQ(take(), (Lines{"B.load", "A.willDisappear", "B.willAppear"}));
    EXPECT_TRUE(onScreen(b));
    // A y above 600 puts the presented view's top near the foot of the 667-point screen at the
    // start of the slide.
    EXPECT_GT(nav->view()->presentationFrame().y(), 600) << "it starts below the screen";
    advance(Transition::kDuration);
    loop().runUntilIdle();
    EXPECT_TRUE(presented);
    EXPECT_EQ(take(), (Lines{"A.didDisappear", "B.didAppear"}));
    // Once the presentation ends, the presenter's view is removed from the window.
    EXPECT_FALSE(onScreen(root)) << "the covered view leaves the window";
    EXPECT_EQ(root->presentedViewController(), nav);
    // The presentation went to nav, but b inside it still finds root as its presenter.
    EXPECT_EQ(b->presentingViewController(), root) << "through its navigation controller";

    // A second presentation from the same screen is refused.
    auto other = screen("X", log);
    // root already presents nav, so this call does nothing and other's view is never loaded.
    root->presentViewController(other, false);
    EXPECT_FALSE(other->isViewLoaded());

    // Dismissed from the screen inside the presented stack, without animation.
    bool dismissed = false;
    // A dismissal without animation runs every callback and then the completion before it returns,
    // as the log order shows.
    b->dismissViewControllerAnimated(false, [&] {
        log->push_back("completion");
        dismissed = true;
    });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(take(), (Lines{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear", "completion"}));
    EXPECT_FALSE(onScreen(b));
    EXPECT_TRUE(onScreen(root));
    EXPECT_EQ(root->view()->frame(), window->bounds());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(b->presentingViewController(), nullptr);

    // Animated, it returns at once and completes on the clock; with nothing left the completion
    // still runs.
    root->presentViewController(other, false);
    bool done = false;
    // Animated, the completion waits for the transition's duration on the fixture's clock.
    root->dismissViewControllerAnimated(true, [&] { done = true; });
    EXPECT_FALSE(done);
    advance(Transition::kDuration);
    EXPECT_TRUE(done);
    bool nothing = false;
    // Nothing is presented now, yet the completion still runs at once.
    root->dismissViewControllerAnimated(false, [&] { nothing = true; });
    EXPECT_TRUE(nothing);
}

TEST_F(ViewControllerTest, ACrossDissolveFadesInPlaceBothWays)
{
    auto b = screen("B", log);
    // A cross dissolve keeps the frame full and moves only the alpha, as the halfway checks show.
    b->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    root->presentViewController(b, true);
    const Rect full = window->bounds();
    advance(Transition::kDuration / 2);
    EXPECT_EQ(b->view()->presentationFrame(), full);
    EXPECT_GT(b->view()->presentationAlpha(), 0);
    EXPECT_LT(b->view()->presentationAlpha(), 1);
    advance(Transition::kDuration);
    EXPECT_EQ(b->view()->presentationAlpha(), 1);

    b->dismissViewControllerAnimated(true);
    advance(Transition::kDuration / 2);
    EXPECT_EQ(b->view()->presentationFrame(), full);
    EXPECT_LT(b->view()->presentationAlpha(), 1);
    advance(Transition::kDuration);
    EXPECT_FALSE(onScreen(b));
    // The fade-out alpha is put back after the dismissal, so the view is whole when it is next
    // shown.
    EXPECT_EQ(b->view()->alpha(), 1) << "whole again for its next showing";
}

TEST_F(ViewControllerTest, ReplacingTheWindowRootSwapsAppearance)
{
    auto b = screen("B", log);
    window->setRootViewController(b);
    // No animation is involved: A leaves fully before B loads, and B then appears at once.
    EXPECT_EQ(take(), (Lines{"A.willDisappear", "A.didDisappear", "B.load", "B.willAppear", "B.didAppear"}));
    EXPECT_FALSE(onScreen(root));
    EXPECT_EQ(b->view()->frame(), window->bounds());
    // The window's root controller has the window as its next responder.
    EXPECT_EQ(b->nextResponder(), window);
}
