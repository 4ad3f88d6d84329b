/*
 * Lays out a tab-bar-style navigation button of 60 by 49 points, holding a 24 by 20 image and a
 * title, then checks the frames that layout gives both.
 */
#include "app/kit/WNavigationBarButton.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "testing/Fresh.h"

class WNavigationBarButtonTest : public lmtest::Fresh {};

TEST_F(WNavigationBarButtonTest, TabBarStylePutsTheImageOnTopAndTheTitleOnTheBottomEdgeBothCentred)
{
    auto button = std::make_shared<WNavigationBarButtonTabBarStyle>(ui::ButtonType::Custom, ui::Rect{0, 0, 60, 49});
    button->setImage(ui::Image::filled(ui::Color::red(), {24, 20}), ui::ControlState::Normal);
    button->setTitle("发现", ui::ControlState::Normal);
    button->layoutIfNeeded();

    const ui::Rect image = button->imageView()->frame();
    // The image is centred across the 60-point width, so x = (60 - 24) / 2 = 18, and it sits on
    // the top edge.
    EXPECT_EQ(image, (ui::Rect{18, 0, 24, 20}));
    const ui::Rect title = button->titleLabel()->frame();
    EXPECT_GT(title.width(), 0);
    EXPECT_DOUBLE_EQ(title.maxY(), 49);
    EXPECT_DOUBLE_EQ(title.midX(), 30);
}
