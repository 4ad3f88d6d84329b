/*
 * Tests the animation system: View::animate blocks, the shared Animator's value animations, keyed
 * layer animations, touch blocking while animating, and letting go of views on a reset. Model
 * values change when the block runs, while presentation values follow simulated time moved by
 * advance. Completions receive whether the animation reached its end. Each test checks what is
 * left once the time has passed: running counts, timers and animation keys.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {
class AnimationTest : public lmtest::Fresh {};
} // namespace

TEST_F(AnimationTest, CompletionFiresOnceAtTheEndWithModelValuesSetAtOnce)
{
    auto v = std::make_shared<View>(Rect{0, 0, 100, 100});
    const core::Seconds start = core::now();
    std::vector<std::string> log;
    // The completion logs elapsed milliseconds, with "!" when it reports unfinished.
    View::animate(0.4, [&] { v->setAlpha(0); }, [&](bool finished) { log.push_back("fade@" + std::to_string(int(std::lround((core::now() - start) * 1000))) + (finished ? "" : "!")); });
    // Duration 0.3 after a 0.2 delay, so the move ends at 500 ms while the fade ends at 400.
    View::animate(0.3, 0.2, {}, [&] { v->setFrame({50, 0, 100, 100}); }, [&](bool) {
        log.push_back("move@" + std::to_string(int(std::lround((core::now() - start) * 1000))));
    });
    EXPECT_EQ(v->alpha(), 0); // the model changes at once
    EXPECT_EQ(v->frame().x(), 50);

    advance(0.2);
    EXPECT_GT(v->presentationAlpha(), 0);
    EXPECT_LT(v->presentationAlpha(), 1);
    EXPECT_EQ(v->presentationFrame().x(), 0); // still in its delay
    EXPECT_TRUE(log.empty());
    // At 0.35 s the move is 0.15 s into its 0.3 s, so x lies strictly between 0 and 50.
    advance(0.15);
    const double midX = v->presentationFrame().x();
    EXPECT_GT(midX, 0);
    EXPECT_LT(midX, 50);
    advance(1);
    // Each completion fires at its own end time, and then nothing is left running or scheduled.
    EXPECT_EQ(log, (std::vector<std::string>{"fade@400", "move@500"}));
    EXPECT_EQ(v->presentationAlpha(), 0);
    EXPECT_FALSE(v->isAnimating());
    EXPECT_EQ(Animator::shared().runningCount(), 0u);
    EXPECT_EQ(loop().pendingTimerCount(), 0u); // the ticker stops when nothing animates
}

TEST_F(AnimationTest, ZeroDurationAppliesAtOnceAndCompletesNextTurnAndInterruptionReportsUnfinished)
{
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    bool done = false;
    // A zero duration sets the presentation value at once. The completion waits for the next loop
    // turn.
    View::animate(0, [&] { v->setAlpha(0.5); }, [&](bool finished) { done = finished; });
    EXPECT_EQ(v->presentationAlpha(), 0.5);
    EXPECT_FALSE(done);
    loop().runOnce();
    EXPECT_TRUE(done);

    std::vector<bool> results;
    View::animate(1, [&] { v->setAlpha(1); }, [&](bool f) { results.push_back(f); });
    advance(0.5);
    // Removing the animations mid-way jumps the presentation to the model value. The completion
    // reports false once and is not repeated later.
    v->layer().removeAllAnimations();
    EXPECT_EQ(v->presentationAlpha(), 1);
    loop().runUntilIdle();
    EXPECT_EQ(results, (std::vector<bool>{false}));
    advance(1);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(AnimationTest, ValueAnimationsStepThroughTheirSetterAt60Hz)
{
    std::vector<double> seen;
    bool finished = false;
    AnimationOptions linear;
    linear.curve = AnimationCurve::Linear;
    // The value goes linearly from 0 to 100 over 0.1 s. That is six frames at 60 Hz, about 16.7
    // per frame, hence the tolerance at the midpoint.
    Animator::shared().animateValue(0.1, linear, 0.0, 100.0, [&](const AnimValue& v) { seen.push_back(std::get<double>(v)); },
                                    [&](bool f) { finished = f; });
    advance(0.05);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_NEAR(seen.back(), 50, 100.0 / 6 + 1e-6); // within one 60 Hz frame of the middle
    EXPECT_FALSE(finished);
    advance(0.1);
    EXPECT_TRUE(finished);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_GE(seen.size(), 6u); // a step every frame, then the end value
    // Values rise frame by frame and the last delivered is exactly 100.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST_F(AnimationTest, KeyedLayerAnimationAddedTwiceStaysOneAndTurnsTheDrawing)
{
    auto spinner = std::make_shared<View>(Rect{0, 0, 40, 40});
    auto anim = LayerAnimation::basic("transform.rotation.z", -M_PI, M_PI, 1, 9.223372e18);
    spinner->layer().addAnimation(*anim, "RotateAnimation");
    advance(0.25);
    // Adding under the same key replaces the running animation rather than adding a second one.
    spinner->layer().addAnimation(*anim, "RotateAnimation");
    EXPECT_EQ(spinner->layer().animationKeys(), (std::vector<std::string>{"RotateAnimation"}));
    auto running = spinner->layer().animationForKey("RotateAnimation");
    ASSERT_TRUE(running);
    // Replaced, so the turn restarts from -pi.
    EXPECT_NEAR(spinner->layer().presentationValue("transform.rotation.z", 0, core::now()), -M_PI, 1e-9);
    // After 100.5 s the turn is half-way through a one-second run from -pi to pi, giving 0, and
    // the animation is still present.
    advance(100.5);
    EXPECT_NEAR(spinner->layer().presentationValue("transform.rotation.z", 0, core::now()), 0, 1e-9);
    EXPECT_TRUE(spinner->layer().animationForKey("RotateAnimation"));

    auto once = LayerAnimation::basic("opacity", 0, 1, 0.5);
    spinner->layer().addAnimation(*once, "fade");
    // A 0.5 s fade without repeats is removed once it ends.
    advance(0.6);
    EXPECT_FALSE(spinner->layer().animationForKey("fade"));
    spinner->layer().removeAllAnimations();
    EXPECT_TRUE(spinner->layer().animationKeys().empty());

    ActivityIndicatorView wheel;
    EXPECT_TRUE(wheel.isHidden());
    wheel.startAnimating();
    // Starting twice leaves a single animation key; stopping hides the wheel and removes it.
    wheel.startAnimating();
    EXPECT_EQ(wheel.layer().animationKeys().size(), 1u);
    wheel.stopAnimating();
    EXPECT_TRUE(wheel.isHidden());
    EXPECT_TRUE(wheel.layer().animationKeys().empty());
}

TEST_F(AnimationTest, TouchesAreBlockedWhileAnAnimationAsksForIt)
{
    auto window = std::make_shared<Window>();
    auto b = Button::make();
    b->setFrame({0, 0, 100, 100});
    window->addSubview(b);
    int ups = 0;
    b->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++ups; });

    View::animate(0.3, [&] { b->setAlpha(0.5); });
    window->tap({50, 50});
    // The button is animating its alpha, so the tap does not reach it.
    EXPECT_EQ(ups, 0); // an animating view takes no touches by default
    AnimationOptions allow;
    allow.allowUserInteraction = true;
    advance(0.3);
    // With allowUserInteraction the button takes the tap during the animation.
    View::animate(0.3, 0, allow, [&] { b->setAlpha(1); });
    window->tap({50, 50});
    EXPECT_EQ(ups, 1);
    advance(0.3);

    AnimationOptions modal;
    modal.blocksAllTouches = true;
    auto other = std::make_shared<View>();
    window->addSubview(other);
    // blocksAllTouches on an unrelated view also keeps the tap from the button until the animation
    // is over.
    View::animate(0.3, 0, modal, [&] { other->setAlpha(0); });
    window->tap({50, 50});
    EXPECT_EQ(ups, 1);
    // Past the animation and a look at what it left.
    advance(0.31 + 0.5);
    window->tap({50, 50});
    EXPECT_EQ(ups, 2);
}

// A block still running when the process state is reset (between tests) must not keep its views
// alive: a view holds the block and the block's completion holds the view.
TEST_F(AnimationTest, AResetLetsGoOfViewsWhoseBlockHoldsThem)
{
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    std::weak_ptr<View> gone = v;
    bool completed = false;
    // The completion captures v by value, so the view and its block hold each other.
    View::animate(0.4, [&] { v->setAlpha(0); }, [v, &completed](bool) { completed = true; });
    advance(0.1);
    ASSERT_TRUE(v->isAnimating());
    // The reset stops the animation and releases the block. Dropping the test's pointer then frees
    // the view, and the completion is not run.
    Animator::shared().reset();
    EXPECT_FALSE(v->isAnimating());
    v.reset();
    EXPECT_TRUE(gone.expired()) << "the view and its block hold each other";
    advance(1);
    EXPECT_FALSE(completed) << "a reset block does not complete";
}
