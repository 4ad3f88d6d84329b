#pragma once

#include "platform/ui/NavigationController.h"

namespace IOS8 {

// Dismisses what the navigation controller presents, without animation, and returns only once
// the dismissal has finished, running the main loop in place while it has not.
void syncDismissViewControllerWithoutAnimation(ui::NavigationController& navigation);

} // namespace IOS8
