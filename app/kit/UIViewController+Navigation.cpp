/*
 * Answers navigation questions and closes screens for any view controller, whether or not it mixes
 * in WNavigationHooks or is a WViewController. Hook queries fall back to a shared default-hooks
 * object. Closing goes through pzDismissViewControllerAnimated, which pops only when the screen is
 * above the root of a multi-screen stack and dismisses otherwise. closeWithCovers first dismisses
 * whatever is presented over the stack or the screen, then cuts the stack. isOnTop combines
 * presentation, dismissal, leaving and drag state.
 */
#include "app/kit/UIViewController+Navigation.h"

#include <algorithm>

#include "app/kit/WViewController.h"
#include "platform/ui/NavigationController.h"

namespace Navigation {

namespace {
const WNavigationHooks& hooks(const ui::ViewController& screen)
{
    // One default object serves every screen without hooks, so plain toolkit controllers get the
    // base answers.
    static const WNavigationHooks defaults;
    const auto* own = dynamic_cast<const WNavigationHooks*>(&screen);
    return own ? *own : defaults;
}
} // namespace

bool hideNavigationBar(const ui::ViewController& screen) { return hooks(screen).hideNavigationBar(); }
bool autoGenerateBackBarButtonItem(const ui::ViewController& screen) { return hooks(screen).autoGenerateBackBarButtonItem(); }
bool enableDragBack(const ui::ViewController& screen) { return hooks(screen).enableDragBack(); }
int navigationBarStyle(const ui::ViewController& screen) { return hooks(screen).navigationBarStyle(); }

void pzDismissViewControllerAnimated(ui::ViewController& screen, bool animated)
{
    auto navigation = screen.navigationController();
    // The stack's root, a stack of one, or no navigation controller at all falls through to a
    // modal dismiss.
    if (navigation && navigation->viewControllers().size() > 1 && navigation->viewControllers().front().get() != &screen) {
        // A pop takes the top: only the screen's own. One already off the stack (its pop still
        // running) or under another screen takes nothing with it.
        if (navigation->topViewController().get() == &screen)
            navigation->popViewControllerAnimated(animated);
        return;
    }
    screen.dismissViewControllerAnimated(animated);
}

void dismiss(ui::ViewController& screen)
{
    if (auto* own = dynamic_cast<WViewController*>(&screen))
        own->dismiss();
    else
        pzDismissViewControllerAnimated(screen, true);
}

std::shared_ptr<ui::ViewController> pz_parentViewController(ui::ViewController& screen)
{
    auto navigation = screen.navigationController();
    // With fewer than two screens there is nothing below to return, so the presenter answers.
    // Otherwise the second from the top is returned whichever screen asked: for stack [A, B, C],
    // every caller gets B.
    if (!navigation || navigation->viewControllers().size() < 2)
        return screen.presentingViewController();
    const auto& stack = navigation->viewControllers();
    return stack[stack.size() - 2];
}

void closeWithCovers(ui::ViewController& screen)
{
    auto self = std::static_pointer_cast<ui::ViewController>(screen.shared_from_this());
    auto navigation = screen.navigationController();
    // Dismisses presentations over the navigation controller and over the screen without animation
    // before the stack is touched; a null navigation fails the presenter check and is skipped.
    for (const auto& presenter : {std::static_pointer_cast<ui::ViewController>(navigation), self})
        if (presenter && presenter->presentedViewController())
            presenter->dismissViewControllerAnimated(false);
    if (navigation) {
        const auto stack = navigation->viewControllers();
        const auto at = std::find(stack.begin(), stack.end(), self);
        if (at != stack.end() && at != stack.begin()) {
            // A screen on top is popped. A deeper screen is cut off together with everything above
            // it: closing B in stack [A, B, C] leaves [A].
            if (at + 1 == stack.end())
                navigation->popViewControllerAnimated(true);
            else
                navigation->setViewControllers({stack.begin(), at}, true);
            return;
        }
        if (at == stack.end())
            return; // closed already
    }
    // Reached with no navigation controller or for the stack's root; dismisses only when something
    // presented the screen or its stack.
    if (screen.presentingViewController() || (navigation && navigation->presentingViewController()))
        pzDismissViewControllerAnimated(screen, true);
}

bool isBeingDraggedAway(const ui::ViewController& screen)
{
    auto navigation = screen.navigationController();
    if (!navigation || navigation->topViewController().get() != &screen || !navigation->isTransitioning())
        return false;
    // Began or Changed means the finger is still down; Ended or Cancelled no longer counts as
    // dragging away.
    const auto state = navigation->interactivePopGestureRecognizer()->state();
    return state == ui::GestureState::Began || state == ui::GestureState::Changed;
}

bool isOnTop(const ui::ViewController& screen)
{
    // A screen being dragged away is the drag's to close or to put back: closing it as well
    // would take a second screen when the drag lands.
    if (screen.presentedViewController() || screen.isBeingDismissed() || screen.isLeavingParent() || isBeingDraggedAway(screen))
        return false;
    auto navigation = screen.navigationController();
    if (!navigation)
        return screen.parentViewController() == nullptr && screen.presentingViewController() != nullptr;
    return navigation->topViewController().get() == &screen && !navigation->presentedViewController() && !navigation->isBeingDismissed();
}

} // namespace Navigation
