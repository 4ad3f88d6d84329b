/*
 * A main-thread navigation controller that is its own delegate, so each screen it shows decides
 * whether the edge drag-back gesture works. The first push in a process also runs the main run
 * loop once. The flag for that lives in process-local state, so a process reset repeats it.
 * Popping to the root sets the bar's visibility from the root screen before the pop. init must be
 * called after construction for the delegate callbacks to arrive.
 */
#include "app/kit/WNavigationController.h"

#include "app/kit/UIViewController+Navigation.h"
#include "platform/core/Assert.h"
#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Touch.h"

namespace {
// The first push of a process runs the main loop once; a process reset starts anew.
struct FirstPush {
    bool done = false;
};
bool& firstPushDone()
{
    return core::ProcessLocal<FirstPush>::get().done;
}
} // namespace

void WNavigationController::init()
{
    LM_ASSERT_MAIN();
    setDelegate(std::static_pointer_cast<WNavigationController>(selfAs<ui::NavigationController>()));
}

void WNavigationController::pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated)
{
    LM_ASSERT_MAIN();
    ui::NavigationController::pushViewController(std::move(controller), animated);
    if (!firstPushDone()) {
        // The flag is set before the loop runs, so a push made during runOnce does not run the
        // loop again.
        firstPushDone() = true;
        // Lets the first screen lay out before launch goes on.
        core::RunLoop::main().runOnce(1.0);
    }
}

std::vector<std::shared_ptr<ui::ViewController>> WNavigationController::popToRootViewControllerAnimated(bool animated)
{
    LM_ASSERT_MAIN();
    // With an empty stack, the bar is left as it is.
    if (!viewControllers().empty())
        setNavigationBarHidden(Navigation::hideNavigationBar(*viewControllers().front()), animated);
    return ui::NavigationController::popToRootViewControllerAnimated(animated);
}

void WNavigationController::navigationController_didShowViewController(ui::NavigationController&, ui::ViewController& shown, bool)
{
    LM_ASSERT_MAIN();
    interactivePopGestureRecognizer()->setEnabled(Navigation::enableDragBack(shown));
}

bool WNavigationController::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch)
{
    LM_ASSERT_MAIN();
    // The pop gesture accepts only touches within 10 points of the view's left edge; other
    // recognizers keep the base behaviour.
    if (&recognizer == interactivePopGestureRecognizer().get())
        return touch.locationInView(view().get()).x <= 10;
    return ui::NavigationController::gestureRecognizerShouldReceiveTouch(recognizer, touch);
}
