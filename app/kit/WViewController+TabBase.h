#pragma once

#include <memory>

#include "app/kit/WViewController.h"
#include "platform/ui/Image.h"
#include "platform/ui/TabBarItem.h"

// Tab items built from a screen's hooks. Main thread only.
namespace TabBase {

// The system look: white over green when selected, grey over light grey otherwise, 12-point
// titles 3 points down, the hooks' images.
std::shared_ptr<ui::TabBarItem> createTabBarItem(const WViewController& screen);
// A title-only look: green bold 15 points selected, dark 15 points otherwise, no images or backgrounds.
std::shared_ptr<ui::TabBarItem> createTabBarItem2(const WViewController& screen);

} // namespace TabBase
