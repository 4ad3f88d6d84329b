/*
 * Checks the live-chat bottom bar's text field layout and its switch between muted and open
 * states. It also checks the status row's height and label insets, and that the loading overlay
 * keeps exactly one spin animation while shown and drops it when hidden.
 */
#include <gtest/gtest.h>

#include "app/kit/WHelpers.h"
#include "app/kit/WLabel.h"
#include "app/live/LMChatBottomBar.h"
#include "app/live/LMChatStatusItem.h"
#include "app/live/LMLiveLoadingView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TableView.h"
#include "testing/Fresh.h"

namespace {
class LMChatBarTest : public lmtest::Fresh {};
} // namespace

TEST_F(LMChatBarTest, MutingAndAllowingMoveBetweenTwoStates)
{
    LMChatBottomBar bar({0, 0, 375, 44});
    bar.layoutSubviews();
    auto field = bar.textField();
    // In a 375 × 44 bar the field is inset 11 on each side (375 − 22 = 353) and sits at y = (44 −
    // 30) / 2 = 7; its text area is inset 7 more on each side (353 − 14 = 339).
    EXPECT_EQ(field->frame(), (ui::Rect{11, 7, 353, 30}));
    EXPECT_EQ(field->textRectForBounds(field->bounds()), (ui::Rect{7, 0, 339, 30}));
    EXPECT_EQ(field->returnKeyType(), ui::ReturnKeyType::Send);
    EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(field->attributedPlaceholder().string(), "参与互动");

    field->setText("typed before");
    // Each state is applied twice so that a repeated call is shown to keep the same state.
    for (int i = 0; i < 2; ++i) {
        bar.forbidChat();
        EXPECT_FALSE(field->isEnabled());
        EXPECT_EQ(field->attributedPlaceholder().string(), "您已被禁言");
    }
    EXPECT_EQ(field->text(), "typed before") << "muting keeps what was typed";
    for (int i = 0; i < 2; ++i) {
        bar.allowChat();
        EXPECT_TRUE(field->isEnabled());
        EXPECT_EQ(field->attributedPlaceholder().string(), "参与互动");
    }
}

TEST_F(LMChatBarTest, StatusRowAndLoadingOverlay)
{
    ui::TableView table({0, 0, 375, 400});
    LMChatStatusItem status(WColorWithHex(0x09BC64), std::string(200, 'x'));
    // A 200-character status still gets a height of 20.
    EXPECT_EQ(status.heightForTableView(table), 20);
    LMChatStatusCell cell;
    cell.setFrame({0, 0, 375, 20});
    cell.setTableViewCellItem(std::make_shared<LMChatStatusItem>(status));
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.label()->textColor(), WColorWithHex(0x09BC64));
    EXPECT_EQ(cell.label()->frame().origin.x, 14);
    EXPECT_LE(cell.label()->frame().origin.x + cell.label()->frame().width(), 375 - 14) << "a long text stops 14 points in";

    LMLiveLoadingView loading({0, 0, 375, 211});
    loading.setHidden(false);
    auto turn = loading.spinner()->layer().animationForKey("RotateAnimation");
    ASSERT_TRUE(turn);
    // Showing the overlay again keeps the same animation and adds no second one.
    loading.setHidden(false);
    EXPECT_EQ(loading.spinner()->layer().animationForKey("RotateAnimation"), turn) << "one turning animation";
    loading.setHidden(true);
    // Hiding removes the spin animation.
    EXPECT_FALSE(loading.spinner()->layer().animationForKey("RotateAnimation"));
}
