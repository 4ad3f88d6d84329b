/*
 * Builds tab bar items from a screen's tab hooks in two looks, one with images and coloured
 * backgrounds and one with titles only. Both start from the same titled item, whose title sits 3
 * points lower.
 */
#include "app/kit/WViewController+TabBase.h"

#include "app/kit/UIImage+Stretch.h"
#include "app/kit/WHelpers.h"
#include "platform/ui/Control.h"

namespace TabBase {

namespace {
std::shared_ptr<ui::TabBarItem> titledItem(const WViewController& screen)
{
    auto item = std::make_shared<ui::TabBarItem>();
    // A screen without a tab name gets an empty title rather than none.
    item->setTitle(screen.tabBarItemName().value_or(""));
    item->setTitlePositionAdjustment({0, 3});
    return item;
}
} // namespace

std::shared_ptr<ui::TabBarItem> createTabBarItem(const WViewController& screen)
{
    auto item = titledItem(screen);
    item->setTitleTextAttributes({WColorWithGray(255), WSystemFont(12)}, ui::ControlState::Selected);
    item->setTitleTextAttributes({WColorWithGray(109), WSystemFont(12)}, ui::ControlState::Normal);
    item->setImage(screen.tabBarImage());
    item->setSelectedImage(screen.selectedTabBarImage());
    // Backgrounds are images made from one colour: green behind the selected tab, light grey
    // otherwise.
    item->setBackgroundImage(Stretch::imageWithColor(WColorWithHex(0x09BC64)), ui::ControlState::Selected);
    item->setBackgroundImage(Stretch::imageWithColor(WColorWithGray(246)), ui::ControlState::Normal);
    return item;
}

std::shared_ptr<ui::TabBarItem> createTabBarItem2(const WViewController& screen)
{
    auto item = titledItem(screen);
    // The selected title is set in bold as well as green, so the selection shows without any image
    // or background.
    item->setTitleTextAttributes({WColorWithHex(0x209C61), WBoldSystemFont(15)}, ui::ControlState::Selected);
    item->setTitleTextAttributes({WColorWithHex(0x222222), WSystemFont(15)}, ui::ControlState::Normal);
    return item;
}

} // namespace TabBase
