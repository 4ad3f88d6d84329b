/*
 * Blocks until a non-animated dismissal reports done, running the main run loop in 0.05-second
 * slices so the completion can fire.
 */
#include "app/kit/UINavigationController+IOS8.h"

#include <memory>

#include "platform/core/RunLoop.h"

namespace IOS8 {

void syncDismissViewControllerWithoutAnimation(ui::NavigationController& navigation)
{
    auto done = std::make_shared<bool>(false);
    navigation.dismissViewControllerAnimated(false, [done] { *done = true; });
    while (!*done)
        core::RunLoop::main().runOnce(0.05);
}

} // namespace IOS8
