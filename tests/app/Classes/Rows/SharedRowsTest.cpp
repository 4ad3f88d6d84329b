/*
 * Tests the shared table rows by handing their items to a one-section list screen and reading back
 * row heights, cell subviews and touch handling through the table and a UI driver. The list is
 * opened by name through the navigator's URL map, so the test subclass is registered with the
 * class registry. The form-field test works on the text field directly, without a screen.
 */
#include "app/Classes/Rows/LMEmptyCellItem.h"
#include "app/Classes/Rows/LMNoMsgCellItem.h"
#include "app/Classes/Rows/LMTablePlaceHolderItem.h"
#include "app/Classes/Rows/LMTextField.h"
#include "app/kit/WHelpers.h"
#include "app/kit/WListTableViewController.h"
#include "app/kit/WNavigator.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

class SharedRowsTestList : public WListTableViewController {};
// Registering the class lets the URL map create the list from the name given in openList.
LM_REGISTER_CLASS(ui::ViewController, SharedRowsTestList);

namespace {

class SharedRowsTest : public lmtest::Fresh {
protected:
    std::shared_ptr<SharedRowsTestList> openList(WListTableViewController::Items rows)
    {
        WNavigator::navigator()->urlMap().add("lm://root", "SharedRowsTestList");
        // Opening the route returns the base view controller, so the cast fails and the
        // expectation below reports it if the map does not create this class.
        auto list = std::dynamic_pointer_cast<SharedRowsTestList>(URLAction::open("lm://root"));
        EXPECT_TRUE(list);
        advance(1);
        list->setOneDItems(rows);
        // Plays frames until idle so that the table has laid out its rows before the caller
        // measures them.
        ui.playFramesUntilIdle();
        return list;
    }
    lmtest::UIDriver ui;
};

} // namespace

TEST_F(SharedRowsTest, EmptyStateRowFillsTheTableWithItsPictureAndText)
{
    auto row = std::make_shared<LMNoMsgCellItem>();
    auto list = openList({row});
    auto table = list->tableView();
    // The empty-state row takes the table's full height.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), table->bounds().height());
    auto cell = std::dynamic_pointer_cast<LMNoMsgCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->label()->text(), "暂无消息");
    EXPECT_EQ(cell->backgroundColor(), ui::Color::white());
    // The 125-point picture is centred on the 375-point-wide screen, (375 - 125) / 2 = 125 from
    // the left, and sits 160 points from the top.
    EXPECT_EQ(cell->noMsgImg()->frame(), (ui::Rect{(375 - 125) / 2.0, 160, 125, 125}));
    // The label starts 14 points below the picture's bottom edge: 160 + 125 + 14 = 299.
    EXPECT_EQ(cell->label()->frame().y(), 160 + 125 + 14);
    EXPECT_EQ(cell->label()->frame().midX(), cell->noMsgImg()->frame().midX());
    // The label draws on its own queue.
    ASSERT_TRUE(ui.playFramesUntil([&] { return cell->label()->layer().contents() != nullptr; }));
    ASSERT_TRUE(ui.writePNG(home() / "empty_list.png"));

    // A failure text replaces the default; a short screen lifts the picture.
    ui::Screen::main().setSize({320, 480});
    auto failed = std::make_shared<LMNoMsgCellItem>("加载失败，点击重试");
    // Reuses the same cell with a new item, so the text must follow the item, not stay as it was
    // at creation.
    cell->setTableViewCellItem(failed);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->label()->text(), "加载失败，点击重试");
    // On the 480-point-tall screen the picture sits at y 140 instead of 160.
    EXPECT_EQ(cell->noMsgImg()->frame().y(), 140);
}

TEST_F(SharedRowsTest, SpacerRowsHaveTheirHeightsAndTappingThemShowsNothing)
{
    auto placeholder = std::make_shared<LMTablePlaceHolderItem>(12);
    auto zero = std::make_shared<LMTablePlaceHolderItem>(0);
    auto gap = std::make_shared<LMEmptyCellItem>();
    auto custom = std::make_shared<LMCustomEmptyCellItem>(20);
    auto list = openList({placeholder, zero, gap, custom});
    auto table = list->tableView();
    // Placeholder rows take the height they are given, zero included; the plain empty cell
    // defaults to 5 points and the custom one to its 20.
    const double heights[] = {12, 0, 5, 20};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(table->rectForRowAtIndexPath({0, row}).height(), heights[row]) << row;
    custom->setHeight(30);
    // setHeight alone leaves the old height in place; the row measures 30 only after the height is
    // flagged for recalculation and the table reloads.
    custom->setNeedsRecaculateHeight();
    table->reloadData();
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 3}).height(), 30);

    auto cell = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(std::dynamic_pointer_cast<LMTablePlaceHolderCell>(cell));
    // The touch at (10, 6) falls inside the 12-point row, converted to window coordinates because
    // the window delivers the touch.
    ui::Window::keyWindow()->sendTouch(ui::TouchPhase::Began, cell->convertPoint({10, 6}, nullptr));
    EXPECT_FALSE(cell->isHighlighted());
    ui::Window::keyWindow()->sendTouch(ui::TouchPhase::Ended, cell->convertPoint({10, 6}, nullptr));
    EXPECT_FALSE(cell->isSelected());

    auto gapCell = std::dynamic_pointer_cast<LMEmptyCell>(table->cellForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(gapCell);
    gapCell->layoutIfNeeded();
    EXPECT_EQ(gapCell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
    // The clear background view fills the whole cell after layout.
    EXPECT_EQ(gapCell->backgroundView()->frame(), gapCell->bounds());
    EXPECT_EQ(gapCell->backgroundView()->backgroundColor(), ui::Color::clear());
}

TEST_F(SharedRowsTest, FormFieldInsetsItsTextAndDrawsABoldGreyPlaceholder)
{
    LMTextField field({0, 0, 300, 44});
    const ui::Rect bounds = field.bounds();
    // The text and editing areas are inset 8 points on each side: 300 - 2 × 8 = 284.
    EXPECT_EQ(field.textRectForBounds(bounds), (ui::Rect{8, 0, 284, 44}));
    EXPECT_EQ(field.editingRectForBounds(bounds), (ui::Rect{8, 0, 284, 44}));
    // The placeholder is inset further, starting at x 15.
    EXPECT_EQ(field.placeholderRectForBounds(bounds).x(), 15);
    EXPECT_EQ(field.contentVerticalAlignment(), ui::ContentVerticalAlignment::Center);
    // Also when the field is held as a plain text field.
    static_cast<ui::TextField&>(field).setPlaceholder("请输入手机号");
    EXPECT_EQ(field.placeholder(), "请输入手机号");
    const auto& text = field.attributedPlaceholder();
    const ui::Font* font = text.attribute<ui::Font>(ui::attr::Font, 0);
    const ui::Color* colour = text.attribute<ui::Color>(ui::attr::ForegroundColor, 0);
    ASSERT_TRUE(font && colour);
    // The font and colour are read from the first character of the attributed placeholder.
    EXPECT_EQ(*font, WBoldSystemFont(14));
    EXPECT_EQ(*colour, WColorWithGray(153));
}
