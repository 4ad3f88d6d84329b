/*
 * Drives pan and tap recognizers with a window's simulated touches and checks two things: what
 * each recognizer reports, and which raw touch phases still reach the view under it. Each test
 * gets a fresh window from the fixture and adds a TouchLog view to it. The test then attaches
 * recognizers whose action callbacks record states, translations or counts. advance() spaces
 * touches in time, so velocity and multi-tap timing can be checked. Refuse lets a test make a
 * recognizer decline touches through its delegate.
 */
#include <string>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

class GestureTest : public lmtest::Fresh {
protected:
    // Fresh::SetUp runs before the window is made, and the window is rebuilt for every test, so
    // views and recognizers never carry over between tests.
    void SetUp() override
    {
        Fresh::SetUp();
        window = std::make_shared<Window>();
    }
    std::shared_ptr<Window> window;
};

// Logs the raw touches a view receives.
struct TouchLog : View {
    using View::View;
    std::vector<std::string> log;
    // Records one entry per phase call, so a test can compare the exact sequence, e.g. began then
    // cancelled when a recognizer takes the touch over.
    void touchesBegan(const TouchSet&, const Event&) override { log.push_back("began"); }
    void touchesMoved(const TouchSet&, const Event&) override { log.push_back("moved"); }
    void touchesEnded(const TouchSet&, const Event&) override { log.push_back("ended"); }
    void touchesCancelled(const TouchSet&, const Event&) override { log.push_back("cancelled"); }
};

struct Refuse : GestureRecognizerDelegate {
    bool refuse = true;
    // With refuse true this returns false, so the recognizer is given no touch and the view's
    // touch runs from began to ended.
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) override { return !refuse; }
};

} // namespace

TEST_F(GestureTest, PanReportsTranslationFromWhereTheTouchWentDown)
{
    auto surface = std::make_shared<TouchLog>(Rect{0, 100, 375, 300});
    window->addSubview(surface);
    std::vector<GestureState> states;
    std::vector<Point> translations;
    Point endVelocity;
    // The callback runs on every state change and overwrites endVelocity each time, so after the
    // touches it holds the velocity reported with Ended.
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
        states.push_back(g.state());
        endVelocity = static_cast<PanGestureRecognizer&>(g).velocityInView(nullptr);
        translations.push_back(static_cast<PanGestureRecognizer&>(g).translationInView(surface.get()));
    });
    surface->addGestureRecognizer(pan);

    window->sendTouch(TouchPhase::Began, {50, 200});
    window->sendTouch(TouchPhase::Moved, {55, 200}); // within the slop: nothing yet
    EXPECT_TRUE(states.empty());
    // This is the first move past the slop, so the pan begins here with translation (70 - 50, 210
    // - 200) = (20, 10).
    window->sendTouch(TouchPhase::Moved, {70, 210});
    advance(0.1);
    window->sendTouch(TouchPhase::Moved, {110, 190});
    // Rebases translation at the current point (110, 190), so the next move to (120, 190) reports
    // (10, 0) instead of (70, -10).
    pan->setTranslation({0, 0}, surface.get());
    window->sendTouch(TouchPhase::Moved, {120, 190});
    window->sendTouch(TouchPhase::Ended, {120, 190});

    // Four callbacks: Began at the first move past the slop, two Changed and Ended on lift; the
    // translation recorded with Ended is not checked.
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Changed, GestureState::Changed,
                                                 GestureState::Ended}));
    EXPECT_EQ(translations[0], (Point{20, 10}));
    EXPECT_EQ(translations[1], (Point{60, -10}));
    EXPECT_EQ(translations[2], (Point{10, 0}));
    EXPECT_NEAR(endVelocity.x, 500, 0.01); // 50 points in the last 0.1 s
    // The view saw the touch begin, then lose it to the pan.
    EXPECT_EQ(surface->log, (std::vector<std::string>{"began", "moved", "cancelled"}));
    EXPECT_EQ(pan->state(), GestureState::Possible); // reset for the next touch

    // Through a scaled parent, translation comes in the view's own units.
    surface->setTransform(AffineTransform::scale(2, 2));
    // With the surface scaled by 2, a 40-point drag in window points reads as 20 in the surface's
    // own units.
    translations.clear();
    window->drag({100, 250}, {140, 250});
    ASSERT_FALSE(translations.empty());
    EXPECT_NEAR(translations.back().x, 20, 1e-9);
}

TEST_F(GestureTest, TapRecognizesOnLiftAndADelegateMayRefuseTheTouch)
{
    auto v = std::make_shared<TouchLog>(Rect{0, 0, 200, 200});
    window->addSubview(v);
    int taps = 0, doubles = 0;
    auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; });
    auto doubleTap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
    doubleTap->setNumberOfTapsRequired(2);
    v->addGestureRecognizer(tap);

    // The tap fires on lift, after the view already got began; the recognizer then cancels the
    // view's touch instead of letting it end.
    window->tap({50, 50});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(v->log, (std::vector<std::string>{"began", "cancelled"}));

    window->drag({50, 50}, {90, 50}); // moved too far: no tap
    EXPECT_EQ(taps, 1);

    // Once the delegate refuses, no tap is counted and the view's touch ends normally.
    auto refuse = std::make_shared<Refuse>();
    tap->setDelegate(refuse);
    v->log.clear();
    window->tap({50, 50});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(v->log, (std::vector<std::string>{"began", "ended"}));

    v->removeGestureRecognizer(tap.get());
    v->addGestureRecognizer(doubleTap);
    // A full second keeps this tap from pairing with earlier ones; the 0.2 s gap and 2-point shift
    // below still count as a double tap.
    advance(1);
    window->tap({50, 50});
    EXPECT_EQ(doubles, 0);
    advance(0.2);
    window->tap({52, 50});
    EXPECT_EQ(doubles, 1);
}
