#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TouchGrab.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {
class TouchGrabTest : public lmtest::Fresh {};
} // namespace

// An alert inside a screen, under a bar: while it holds a grab, a tap on the bar goes nowhere, a
// tap on the alert's own button works, and a tap on the alert's dim area reaches no recognizer
// of the screen around it; once the grab goes, the bar works again.
TEST_F(TouchGrabTest, WhileAViewHoldsAGrabOnlyItTakesTouches)
{
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto screen = std::make_shared<View>(Rect{0, 64, 375, 603});
    window->addSubview(screen);
    auto bar = Button::make(ButtonType::System);
    bar->setFrame({300, 20, 60, 44});
    window->addSubview(bar);
    auto alert = std::make_shared<View>(screen->bounds());
    screen->addSubview(alert);
    auto ok = Button::make(ButtonType::System);
    ok->setFrame({100, 300, 175, 44});
    alert->addSubview(ok);
    int barTaps = 0, okTaps = 0, screenTaps = 0;
    bar->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++barTaps; });
    ok->addAction(ControlEvent::TouchUpInside, [&](Control&) { ++okTaps; });
    screen->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++screenTaps; }));

    auto grab = std::make_unique<TouchGrab>(alert);
    window->tap({330, 40});
    window->tap({187, 386});
    window->tap({50, 100});
    EXPECT_EQ(barTaps, 0);
    EXPECT_EQ(okTaps, 1);
    EXPECT_EQ(screenTaps, 0);
    EXPECT_EQ(window->activeTouchCount(), 0u);

    grab.reset();
    window->tap({330, 40});
    window->tap({50, 100});
    EXPECT_EQ(barTaps, 1);
    EXPECT_EQ(screenTaps, 1);
}
