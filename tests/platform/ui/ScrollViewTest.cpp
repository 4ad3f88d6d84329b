#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/DisplayGeneration.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

// Records the delegate's messages, with the offset, the drag state and the run-loop mode of
// each did-scroll.
struct ScrollLog : ScrollViewDelegate {
    std::vector<std::string> events;
    std::vector<Point> offsets;
    std::vector<core::Mode> modes;
    void scrollViewDidScroll(ScrollView& sv) override
    {
        offsets.push_back(sv.contentOffset());
        modes.push_back(core::RunLoop::main().currentMode());
        if (events.empty() || events.back() != "scroll")
            events.push_back("scroll");
    }
    void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        events.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { events.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { events.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { events.push_back("didEndScrollingAnimation"); }
};

class ScrollViewTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        window = std::make_shared<Window>();
        scroll = std::make_shared<ScrollView>(Rect{0, 0, 375, 667});
        scroll->setContentSize({375, 2000});
        scroll->setDelegate(log);
        window->addSubview(scroll);
    }
    using Events = std::vector<std::string>;
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<ScrollLog> log = std::make_shared<ScrollLog>();
};

} // namespace

TEST_F(ScrollViewTest, AnimatedOffsetReportsEveryFrameAndEndsOnTheTargetOnTime)
{
    auto content = std::make_shared<View>(Rect{0, 500, 100, 100});
    scroll->addSubview(content);
    scroll->setContentOffset({0, 300}, true);
    EXPECT_TRUE(scroll->isScrollAnimating());

    advance(0.15);
    const double midway = scroll->contentOffset().y;
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 300);
    EXPECT_GT(log->offsets.size(), 3u);
    EXPECT_EQ(log->events, (Events{"scroll"}));

    advance(0.15);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 300}));
    EXPECT_EQ(log->events, (Events{"scroll", "didEndScrollingAnimation"}));
    EXPECT_FALSE(scroll->isScrollAnimating());
    // The content moved with the offset.
    EXPECT_EQ(content->convertPoint({0, 0}, nullptr), (Point{0, 200}));

    // An offset set in code mid-animation wins, and the stopped animation never reports an end.
    log->events.clear();
    scroll->setContentOffset({0, 0}, true);
    advance(0.1);
    scroll->setContentOffset({0, 50});
    advance(1);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 50}));
    EXPECT_EQ(log->events, (Events{"scroll"}));
}

TEST_F(ScrollViewTest, DragRunsInTrackingModeAndFlingDeceleratesToRest)
{
    window->sendTouch(TouchPhase::Began, {100, 400});
    window->sendTouch(TouchPhase::Moved, {100, 380});
    EXPECT_TRUE(scroll->isDragging());
    EXPECT_EQ(loop().currentMode(), core::Mode::Tracking);
    window->sendTouch(TouchPhase::Moved, {100, 300});
    window->sendTouch(TouchPhase::Ended, {100, 300});

    // The content follows the finger; no time passed, so nothing to coast on.
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 100}));
    EXPECT_EQ(log->events, (Events{"willBeginDragging", "scroll", "didEndDragging"}));
    for (auto mode : log->modes)
        EXPECT_EQ(mode, core::Mode::Tracking);
    EXPECT_EQ(loop().currentMode(), core::Mode::Default);
    EXPECT_FALSE(scroll->isDragging());

    // A fling: 200 points in 0.1 s keeps going after the finger lifts, then stops by itself.
    log->events.clear();
    window->sendTouch(TouchPhase::Began, {100, 500});
    window->sendTouch(TouchPhase::Moved, {100, 480});
    advance(0.1);
    window->sendTouch(TouchPhase::Moved, {100, 280});
    window->sendTouch(TouchPhase::Ended, {100, 280});
    EXPECT_TRUE(scroll->isDecelerating());
    const double released = scroll->contentOffset().y;
    EXPECT_EQ(released, 320);
    advance(5);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_GT(scroll->contentOffset().y, released + 200);
    EXPECT_LE(scroll->contentOffset().y, scroll->maxContentOffset().y);
    EXPECT_EQ(log->events, (Events{"willBeginDragging", "scroll", "didEndDragging(decelerate)", "willBeginDecelerating",
                                   "scroll", "didEndDecelerating"}));
}

// Drags on a banner inside a list: one finger that starts on the banner moves both, and with two
// fingers either may lift first. While a finger drags the loop tracks; once all are up it is
// back in Default and its timers fire again.
TEST_F(ScrollViewTest, NestedDragsEndingInAnyOrderLeaveTheLoopInDefault)
{
    // Shown at 100..250 in the window while the list is scrolled to 600.
    auto banner = std::make_shared<ScrollView>(Rect{0, 700, 375, 150});
    banner->setContentSize({375 * 3, 150});
    banner->setPagingEnabled(true);
    scroll->addSubview(banner);
    struct Finger {
        int id;
        Point from;
    };
    const Finger onBanner{0, {200, 170}}, onList{1, {200, 500}};
    struct Case {
        const char* name;
        std::vector<Finger> down, lift;
    };
    const std::vector<Case> cases{
        {"one finger on the banner", {onBanner}, {onBanner}},
        {"banner finger lifts first", {onBanner, onList}, {onBanner, onList}},
        {"list finger lifts first", {onBanner, onList}, {onList, onBanner}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int flick = 0; flick < 3; ++flick) {
            scroll->setContentOffset({0, 600});
            int fired = 0;
            core::Timer::schedule(0.5, false, [&](core::Timer&) { ++fired; });
            for (const Finger& f : c.down) {
                window->sendTouch(TouchPhase::Began, f.from, f.id);
                for (int i = 1; i <= 4; ++i)
                    window->sendTouch(TouchPhase::Moved, {f.from.x, f.from.y + 15.0 * i}, f.id);
            }
            EXPECT_TRUE(banner->isDragging() && scroll->isDragging());
            EXPECT_EQ(loop().currentMode(), core::Mode::Tracking);
            for (const Finger& f : c.lift) {
                EXPECT_EQ(loop().currentMode(), core::Mode::Tracking);
                window->sendTouch(TouchPhase::Ended, {f.from.x, f.from.y + 60}, f.id);
            }
            EXPECT_FALSE(scroll->isDragging());
            EXPECT_FALSE(banner->isDragging());
            EXPECT_LT(scroll->contentOffset().y, 600) << "the list did not follow";
            EXPECT_EQ(loop().currentMode(), core::Mode::Default);
            advance(2);
            EXPECT_EQ(fired, 1);
        }
    }
}

TEST_F(ScrollViewTest, PullPastTheTopRubberBandsThenSettlesBack)
{
    struct Case {
        bool bounces;
        double whilePulled;
    };
    for (const Case c : {Case{true, -100}, Case{false, 0}}) {
        SCOPED_TRACE(c.bounces);
        scroll->setBounces(c.bounces);
        scroll->setContentOffset({0, 0});
        log->events.clear();
        window->sendTouch(TouchPhase::Began, {100, 200});
        window->sendTouch(TouchPhase::Moved, {100, 300});
        window->sendTouch(TouchPhase::Moved, {100, 400});
        // Past the edge the content moves half as far as the finger.
        EXPECT_EQ(scroll->contentOffset().y, c.whilePulled);
        window->sendTouch(TouchPhase::Ended, {100, 400});
        EXPECT_EQ(scroll->isDecelerating(), c.bounces);
        advance(2);
        EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
        EXPECT_FALSE(scroll->isDecelerating());
        EXPECT_EQ(log->events.back(), c.bounces ? "didEndDecelerating" : "didEndDragging");
    }

    // A content inset moves the resting top: the list settles at -inset, not 0.
    scroll->setBounces(true);
    scroll->setContentInset({62, 0, 0, 0});
    window->drag({100, 200}, {100, 400});
    advance(2);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, -62}));
    // Inside an animation block the inset animates with it, as a refresh header closing does.
    View::animate(0.5, [&] { scroll->setContentInset({}); });
    advance(0.25);
    EXPECT_GT(scroll->presentedContentInset().top, 0);
    EXPECT_LT(scroll->presentedContentInset().top, 62);
    advance(0.25);
    EXPECT_EQ(scroll->presentedContentInset(), EdgeInsets{});
}

// Two owners share the inset: one animates its edge while the other changes its own. The second
// reads where the first will end, and its change is not undone when the animation ends.
TEST_F(ScrollViewTest, AnInsetSetDuringAnInsetAnimationKeepsTheOtherEdgesAndIsNotUndone)
{
    scroll->setContentInset({62, 0, 0, 0});
    View::animate(0.5, [&] { scroll->setContentInset({}); });
    advance(0.25);
    EXPECT_EQ(scroll->contentInset(), EdgeInsets{}) << "the inset it rests at";
    EXPECT_GT(scroll->presentedContentInset().top, 0);

    EdgeInsets in = scroll->contentInset();
    in.bottom = 49;
    scroll->setContentInset(in);
    EXPECT_EQ(scroll->presentedContentInset(), (EdgeInsets{0, 0, 49, 0}));
    advance(0.5);
    EXPECT_EQ(scroll->presentedContentInset(), (EdgeInsets{0, 0, 49, 0}));
    EXPECT_EQ(scroll->maxContentOffset().y, 2000 + 49 - 667);

    // A later animation takes over from the running one and ends on its own target.
    View::animate(1, [&] { scroll->setContentInset({100, 0, 49, 0}); });
    advance(0.25);
    View::animate(0.25, [&] { scroll->setContentInset({10, 0, 49, 0}); });
    EXPECT_EQ(scroll->contentInset(), (EdgeInsets{10, 0, 49, 0}));
    advance(1);
    EXPECT_EQ(scroll->presentedContentInset(), (EdgeInsets{10, 0, 49, 0}));
}

TEST_F(ScrollViewTest, PagingSettlesOnTheNearestPageOrTheNextOnAFling)
{
    scroll->setContentSize({375 * 3, 667});
    scroll->setPagingEnabled(true);
    struct Case {
        double startX, endX;
        bool fling;
        double page;
    };
    for (const Case c : {Case{300, 150, false, 0}, Case{300, 50, false, 375}, Case{300, 250, true, 375}}) {
        scroll->setContentOffset({0, 0});
        window->sendTouch(TouchPhase::Began, {c.startX, 300});
        window->sendTouch(TouchPhase::Moved, {c.startX - 20, 300});
        if (c.fling)
            advance(0.01);
        window->sendTouch(TouchPhase::Moved, {c.endX, 300});
        window->sendTouch(TouchPhase::Ended, {c.endX, 300});
        advance(2);
        EXPECT_EQ(scroll->contentOffset(), (Point{c.page, 0})) << c.startX << " -> " << c.endX;
    }
}

TEST_F(ScrollViewTest, ADragThatMovesAtOnceScrollsFromAControlAndAHeldControlKeepsItsTouch)
{
    struct CancellingScrollView : ScrollView {
        using ScrollView::ScrollView;
        bool touchesShouldCancelInContentView(View&) override { return true; }
    };
    auto cancelling = std::make_shared<CancellingScrollView>(Rect{0, 0, 375, 667});
    cancelling->setContentSize({375, 2000});
    struct Case {
        std::shared_ptr<ScrollView> view;
        bool canCancel;
        bool held; // the finger rests on the button before it moves
        double offset;
    };
    for (const Case& c : {Case{scroll, true, false, 100}, Case{scroll, true, true, 0}, Case{cancelling, true, true, 100},
                          Case{scroll, false, false, 0}, Case{cancelling, false, true, 0}}) {
        SCOPED_TRACE(testing::Message() << "cancelling " << (c.view == cancelling) << ", may cancel " << c.canCancel << ", held " << c.held);
        window->addSubview(c.view);
        c.view->setCanCancelContentTouches(c.canCancel);
        c.view->setContentOffset({0, 0});
        auto button = Button::make();
        button->setFrame({50, 300, 200, 200});
        int taps = 0;
        button->addAction(ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside, [&](Control&) { ++taps; });
        c.view->addSubview(button);
        window->sendTouch(TouchPhase::Began, {100, 450});
        if (c.held)
            advance(0.3);
        for (int i = 1; i <= 10; ++i)
            window->sendTouch(TouchPhase::Moved, {100, 450 - 10.0 * i});
        window->sendTouch(TouchPhase::Ended, {100, 350});
        EXPECT_EQ(c.view->contentOffset().y, c.offset);
        EXPECT_EQ(taps, c.offset > 0 ? 0 : 1); // the button kept the touch to its end, or lost it
        button->removeFromSuperview();
        c.view->removeFromSuperview();
    }
}

// A scroll, animated or not, redraws only the scroll view's rectangle (with a hair around it);
// a view animated by a block redraws everything on each tick, as its look comes from the clock.
TEST_F(ScrollViewTest, ScrollingDamagesOnlyItsOwnRectangle)
{
    scroll->setFrame({0, 100, 375, 200});
    auto plain = std::make_shared<View>(Rect{0, 400, 375, 100});
    window->addSubview(plain);
    window->updateIfNeeded();
    DisplayGeneration::takeDamage();
    const Rect shown{-2, 98, 379, 204};
    auto only = [&](const std::optional<Rect>& damage) {
        return damage && std::abs(damage->x() - shown.x()) < 1e-6 && std::abs(damage->y() - shown.y()) < 1e-6 &&
               std::abs(damage->width() - shown.width()) < 1e-6 && std::abs(damage->height() - shown.height()) < 1e-6;
    };

    scroll->setContentOffset({0, 50});
    window->updateIfNeeded();
    EXPECT_TRUE(only(DisplayGeneration::takeDamage()));

    scroll->setContentOffset({0, 300}, true);
    advance(0.1);
    window->updateIfNeeded();
    EXPECT_TRUE(only(DisplayGeneration::takeDamage())) << "mid-animation";

    View::animate(0.3, [&] { plain->setAlpha(0.5); });
    DisplayGeneration::takeDamage();
    advance(0.1);
    EXPECT_FALSE(DisplayGeneration::takeDamage()) << "everything";
}
