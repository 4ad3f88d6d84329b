/*
 * Covers the two kinds of popover. One is a view that places a content card over the key window;
 * the other is a separate alert-level window whose root screen holds the card. The fixture makes a
 * white key window and a 200 by 120 card. timesIn counts how often a view appears among a parent's
 * subviews, which catches a view added twice. The tests check that showing twice inserts once,
 * that the popover fades in and blocks taps, the optional blurred snapshot behind the card, the
 * shared list of shown popover windows, and that a window tied to a hidden screen ignores both
 * show and hide.
 */
#include <algorithm>
#include <memory>

#include "app/kit/PZPopOverViewController.h"
#include "app/kit/WPopOverWindow.h"
#include "app/kit/WPopoverView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace {

// Overrides the hook that asks for a blurred backdrop, so the base class creates its background
// image view.
class BlurryPopover : public WPopoverView {
public:
    bool blurryBackground() const override { return true; }
};

class PopOverTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        window = std::make_shared<ui::Window>();
        window->setBackgroundColor(ui::Color::white());
        window->makeKeyAndVisible();
        card = std::make_shared<ui::View>(ui::Rect{0, 0, 200, 120});
        card->setBackgroundColor(ui::Color::hex(0x09BC64));
    }
    size_t timesIn(const ui::View& parent, const std::shared_ptr<ui::View>& child) const
    {
        return size_t(std::count(parent.subviews().begin(), parent.subviews().end(), child));
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> card;
};

} // namespace

TEST_F(PopOverTest, APopoverViewShowsOnceOverTheKeyWindowFadingInAndLeavesWhenHidden)
{
    auto pop = WPopoverView::create(card);
    // It is created hidden and sized to the main screen's bounds.
    EXPECT_TRUE(pop->isHidden());
    EXPECT_EQ(pop->frame(), ui::Screen::main().bounds());
    EXPECT_FALSE(pop->bgView()) << "no blurred background unless asked";

    // It is shown twice on purpose: the second call must not add the popover to the window again.
    pop->setHidden(false);
    pop->setHidden(false);
    EXPECT_EQ(timesIn(*window, pop), 1u);
    EXPECT_EQ(card->center(), (ui::Point{pop->bounds().width() / 2, pop->bounds().height() / 2}));
    advance(0.2);
    EXPECT_GT(pop->presentationAlpha(), 0.0);
    EXPECT_LT(pop->presentationAlpha(), 1.0);
    lmtest::UIDriver ui;
    ui.playFramesUntilIdle();
    EXPECT_EQ(pop->alpha(), 1.0);

    // Hiding removes it from the window at once, with no fade-out to wait for.
    pop->setHidden(true);
    EXPECT_EQ(timesIn(*window, pop), 0u);
    EXPECT_FALSE(pop->superview());
}

TEST_F(PopOverTest, ATapWhileAPopoverFadesInReachesNothingUnderIt)
{
    int under = 0;
    auto beneath = ui::Button::make(ui::ButtonType::System);
    beneath->setFrame(window->bounds());
    beneath->addAction(ui::ControlEvent::TouchUpInside, [&](ui::Control&) { ++under; });
    window->addSubview(beneath);
    auto pop = WPopoverView::create(card);
    pop->setHidden(false);
    advance(0.15);
    // This point is far from the centred 200 by 120 card, so the tap would reach the full-window
    // button if the popover let it through.
    window->tap({20, 600});
    EXPECT_EQ(under, 0);
    lmtest::UIDriver ui;
    ui.playFramesUntilIdle();
    window->tap({20, 600});
    EXPECT_EQ(under, 0) << "the popover covers the screen";
}

TEST_F(PopOverTest, ABlurryPopoverLaysASnapshotOfTheScreenUnderItsContent)
{
    auto pop = std::make_shared<BlurryPopover>();
    // Built through initWithView instead of create, so the object is the subclass that asks for
    // the blur.
    pop->initWithView(card);
    ASSERT_TRUE(pop->bgView());
    // The snapshot is taken only when the popover is shown, not when it is built.
    EXPECT_FALSE(pop->bgView()->image());
    pop->setHidden(false);
    EXPECT_TRUE(pop->bgView()->image());
    pop->layoutIfNeeded();
    EXPECT_EQ(pop->bgView()->frame(), pop->bounds());
}

TEST_F(PopOverTest, APopOverWindowShowsItsContentAndIsKeptWhileShown)
{
    auto pop = WPopOverWindow::create(card);
    EXPECT_EQ(pop->windowLevel(), ui::WindowLevelAlert);
    auto root = std::dynamic_pointer_cast<PZPopOverViewController>(pop->rootViewController());
    ASSERT_TRUE(root);

    pop->setHidden(false);
    pop->setHidden(false);
    // The shared window list holds each shown popover window once, however many times it is shown.
    EXPECT_EQ(std::count(WPopOverWindow::windows().begin(), WPopOverWindow::windows().end(), pop), 1);
    lmtest::UIDriver ui(pop);
    ui.playFramesUntilIdle();
    EXPECT_EQ(card->superview(), root->view()) << "the root screen is built around the kept view";
    EXPECT_EQ(card->window(), pop);
    EXPECT_EQ(card->center(), (ui::Point{pop->bounds().width() / 2, pop->bounds().height() / 2}));
    EXPECT_EQ(pop->alpha(), 1.0);

    // Hiding through the root controller hides the window and removes it from the list.
    root->hide();
    EXPECT_TRUE(pop->isHidden());
    EXPECT_TRUE(WPopOverWindow::windows().empty());
}

TEST_F(PopOverTest, APopOverWindowOfAHiddenScreenNeitherShowsNorHides)
{
    auto screen = std::make_shared<WViewController>();
    screen->view()->setHidden(true);
    auto pop = WPopOverWindow::create(card);
    pop->setRelativeViewController(screen);
    // While the related screen's view is hidden, the request to show is refused.
    pop->setHidden(false);
    EXPECT_TRUE(pop->isHidden());

    screen->view()->setHidden(false);
    pop->setHidden(false);
    EXPECT_FALSE(pop->isHidden());
    screen->view()->setHidden(true);
    // Hiding is refused in the same way while that view is hidden, so the window stays shown and
    // stays in the list.
    pop->setHidden(true);
    EXPECT_FALSE(pop->isHidden());
    EXPECT_EQ(WPopOverWindow::windows().size(), 1u);
}
