#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"

// The kit's navigation-bar button: a plain button.
class WNavigationBarButton : public ui::Button {
public:
    using ui::Button::Button;
};

// A navigation-bar button in the look of a tab item: the image at its own size on top, the
// title fitted to the button under it with its bottom on the button's bottom edge, both centred.
// Main thread only.
class WNavigationBarButtonTabBarStyle : public WNavigationBarButton {
public:
    using WNavigationBarButton::WNavigationBarButton;
    void layoutSubviews() override;
};

// A text button for a green navigation bar: the title in white at 14 pt, sized to fit.
std::shared_ptr<ui::Button> WBarTextButton(const std::string& title);
