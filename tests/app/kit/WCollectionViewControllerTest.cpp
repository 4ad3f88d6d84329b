/*
 * Tests the kit's collection screen. A registered screen class is opened through the navigator,
 * and its grid, layout, cells, selection and empty page are checked. GridTestItem names its cell
 * class as a string, and the grid makes cells of the registered class with that name; an unknown
 * name falls back to the kit's base cell. GridTestCell shows the item's title and reports a fixed
 * size of 100 by 100, while items whose cell class is not registered get the layout's 70 by 110.
 * The show helper swaps the item list, reloads and lays out, so cellAt finds cells straight away.
 */
#include <memory>
#include <string>
#include <vector>

#include "app/kit/WCollectionEmptyView.h"
#include "app/kit/WCollectionViewController.h"
#include "app/kit/WCollectionViewFlowLayout.h"
#include "app/kit/WNavigationController.h"
#include "app/kit/WNavigator.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace {

// A cell that shows its item's title and answers a size of its own.
class GridTestCell : public WCollectionViewCell {
public:
    // Puts the label along the bottom 20 points of a 100-point cell. The cell is tinted through
    // the kit's own setter, since a plain setBackgroundColor leaves a kit cell clear.
    GridTestCell()
    {
        label = std::make_shared<ui::Label>(ui::Rect{0, 80, 100, 20});
        label->setTextAlignment(ui::TextAlignment::Center);
        contentView()->addSubview(label);
        setCellBackgroundColor(ui::Color::hex(0xE8F8EF));
    }
    // Static size hook that gives 100 by 100 for any object. This differs from the layout's
    // default, so a test can tell which size placed a cell.
    static ui::Size sizeForObject(const core::Value&, ui::CollectionView&, ui::CollectionViewFlowLayout&) { return {100, 100}; }
    void setCollectionViewCellItem(const std::shared_ptr<WCollectionViewCellItem>& item) override;
    std::shared_ptr<ui::Label> label;
};

class GridTestItem : public WCollectionViewCellItem {
public:
    GridTestItem(std::string title, std::string cell) : title(std::move(title)), cell(std::move(cell)) {}
    // Returns the stored name as given, which lets a test ask for a cell class that is not
    // registered.
    std::string cellClass() const override { return cell; }
    std::string title, cell;
};

// Calls the base first so the cell keeps its link to the item, then fills the label only for items
// of this test type.
void GridTestCell::setCollectionViewCellItem(const std::shared_ptr<WCollectionViewCellItem>& item)
{
    WCollectionViewCell::setCollectionViewCellItem(item);
    if (auto mine = std::dynamic_pointer_cast<GridTestItem>(item))
        label->setText(mine->title);
}

class GridTestScreen : public WCollectionViewController {
public:
    std::vector<std::shared_ptr<WCollectionViewCellItem>> items;
    // One section, sized by the item list.
    int numberOfItemsInSection(ui::CollectionView&, int) override { return int(items.size()); }
    std::shared_ptr<WCollectionViewCellItem> objectForCollectionView(ui::CollectionView&, const ui::IndexPath& indexPath) override
    {
        // Rows past the end give null instead of reading out of range.
        return indexPath.row < int(items.size()) ? items[indexPath.row] : nullptr;
    }
};
class GridTestTarget : public WViewController {};

} // namespace

// Registration makes these classes creatable by name, both when the grid looks up a cell class and
// when a URL route is opened.
LM_REGISTER_CLASS(WCollectionViewCell, GridTestCell);
LM_REGISTER_CLASS(ui::ViewController, GridTestScreen);
LM_REGISTER_CLASS(ui::ViewController, GridTestTarget);

namespace {

class WCollectionViewControllerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        nav = WNavigator::navigator();
        nav->urlMap().add("lm://root", "GridTestScreen");
        nav->urlMap().add("lm://target", "GridTestTarget");
        screen = std::dynamic_pointer_cast<GridTestScreen>(URLAction::open("lm://root"));
        ASSERT_TRUE(screen);
        advance(1);
        grid = screen->collectionView();
        ASSERT_TRUE(grid);
    }
    void show(std::vector<std::shared_ptr<WCollectionViewCellItem>> items)
    {
        screen->items = std::move(items);
        grid->reloadData();
        grid->layoutIfNeeded();
    }
    // Gives null if there is no cell at that row or the cell is not a kit cell.
    std::shared_ptr<WCollectionViewCell> cellAt(int row)
    {
        return std::dynamic_pointer_cast<WCollectionViewCell>(grid->cellForItemAtIndexPath({0, row}));
    }

    std::shared_ptr<WNavigator> nav;
    std::shared_ptr<GridTestScreen> screen;
    std::shared_ptr<ui::CollectionView> grid;
};

} // namespace

TEST_F(WCollectionViewControllerTest, AGridGetsTheKitLayoutItsScreenAsSourceAndAFreshEmptyPageEachTime)
{
    auto layout = std::dynamic_pointer_cast<WCollectionViewFlowLayout>(grid->collectionViewLayout());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->itemSize(), (ui::Size{70, 110}));
    EXPECT_EQ(layout->sectionInset(), (ui::EdgeInsets{0, 10, 0, 10}));
    EXPECT_EQ(layout->minimumInteritemSpacing(), 25);
    // The layout asks to be recomputed when the bounds change.
    EXPECT_TRUE(layout->shouldInvalidateLayoutForBoundsChange(grid->bounds()));
    EXPECT_TRUE(std::dynamic_pointer_cast<WCollectionView>(grid));
    // The screen is both the data source and the delegate of its grid. They are compared as raw
    // pointers after casting to each base class.
    EXPECT_EQ(grid->dataSource().get(), static_cast<ui::CollectionViewDataSource*>(screen.get()));
    EXPECT_EQ(grid->collectionDelegate().get(), static_cast<ui::CollectionViewDelegate*>(screen.get()));

    auto cell = std::make_shared<WCollectionViewCell>();
    EXPECT_EQ(cell->backgroundColor(), ui::Color::clear());
    cell->setBackgroundColor(ui::Color::white());
    EXPECT_EQ(cell->backgroundColor(), ui::Color::clear()) << "only setCellBackgroundColor colours a kit cell";

    // A plain item falls back to the layout's item size, while a GridTestItem takes its cell
    // class's 100 by 100.
    EXPECT_EQ(std::make_shared<WCollectionViewCellItem>()->sizeForCollectionView(*grid, *layout), (ui::Size{70, 110}));
    EXPECT_EQ(std::make_shared<GridTestItem>("a", "GridTestCell")->sizeForCollectionView(*grid, *layout), (ui::Size{100, 100}));

    auto empty = std::dynamic_pointer_cast<WCollectionEmptyView>(screen->emptyView());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->msg(), "暂无数据");
    // emptyView builds a new page on each call, so two calls return different objects.
    EXPECT_NE(screen->emptyView(), empty) << "a new page each time";
}

TEST_F(WCollectionViewControllerTest, CellsShowTheirItemsAndAnUnknownCellClassStillGetsACell)
{
    auto titled = std::make_shared<GridTestItem>("雅思", "GridTestCell");
    // This cell class name has no registration.
    auto unknown = std::make_shared<GridTestItem>("?", "GridTestNoSuchCell");
    auto plain = std::make_shared<WCollectionViewCellItem>();
    show({titled, unknown, plain});

    auto first = std::dynamic_pointer_cast<GridTestCell>(cellAt(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->label->text(), "雅思");
    EXPECT_EQ(first->collectionViewCellItem(), titled);
    EXPECT_EQ(titled->collectionCell(), first);
    EXPECT_EQ(first->collectionView(), grid);
    EXPECT_EQ(first->delegate().get(), static_cast<WCollectionViewDelegate*>(screen.get()));
    EXPECT_EQ(first->frame().size, (ui::Size{100, 100})) << "the item's size places the cell";

    for (int row : {1, 2}) {
        auto cell = cellAt(row);
        ASSERT_TRUE(cell) << row;
        // An unregistered name and the plain item both produce the base kit cell at the layout's
        // default size.
        EXPECT_EQ(core::ClassRegistry::nameOf(*cell), "WCollectionViewCell") << row;
        EXPECT_EQ(cell->frame().size, (ui::Size{70, 110})) << row;
    }

    // A reload reuses the cells it had.
    show({std::make_shared<GridTestItem>("托福", "GridTestCell")});
    auto again = std::dynamic_pointer_cast<GridTestCell>(cellAt(0));
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->label->text(), "托福");
}

TEST_F(WCollectionViewControllerTest, SelectionRunsTheRouteOrCallbackOnTheNextTurnAndDeselects)
{
    int calls = 0;
    auto callback = std::make_shared<WCollectionViewCellItem>();
    callback->applyActionBlock([&] { ++calls; });
    auto both = std::make_shared<WCollectionViewCellItem>()->applyAction(WURLAction{"lm://target", {}, false});
    both->applyActionBlock([&] { ++calls; });
    show({callback, both});

    screen->didSelectItemAtIndexPath(*grid, {0, 0});
    // The callback is posted to the run loop, so it runs only on the next turn.
    EXPECT_EQ(calls, 0) << "not during the selection";
    loop().runUntilIdle();
    EXPECT_EQ(calls, 1);

    lmtest::UIDriver ui;
    ASSERT_TRUE(ui.tap(cellAt(1)));
    // The selection is cleared straight after the tap.
    EXPECT_EQ(grid->indexPathsForSelectedItems().size(), 0u);
    ui.playFramesUntilIdle();
    auto stack = std::dynamic_pointer_cast<WNavigationController>(nav->window()->rootViewController());
    EXPECT_TRUE(std::dynamic_pointer_cast<GridTestTarget>(stack->topViewController()));
    EXPECT_EQ(calls, 1) << "a route wins over the callback";
}

TEST_F(WCollectionViewControllerTest, TheEmptyPageComesFromTheScreenOrTheBlockAndCoversTheGrid)
{
    // The empty page belongs to the kit view, so the grid is cast down to it.
    auto kit = std::dynamic_pointer_cast<WCollectionView>(grid);
    ASSERT_TRUE(kit);
    ASSERT_TRUE(std::dynamic_pointer_cast<WCollectionEmptyView>(kit->emptyView()));
    kit->showEmptyView();
    lmtest::UIDriver ui;
    ui.playFramesUntilIdle();
    EXPECT_TRUE(ui.findText("暂无数据"));
    EXPECT_EQ(kit->emptyView()->frame(), kit->bounds());
    kit->hideEmptyView();
    EXPECT_FALSE(ui.findText("暂无数据"));

    int made = 0;
    auto other = std::make_shared<WCollectionView>(ui::Rect{0, 0, 200, 300}, std::make_shared<WCollectionViewFlowLayout>());
    // The block is asked for the page the first time it is shown; the counter checks that it is
    // not asked again.
    other->setEmptyViewBlock([&](WCollectionView&) {
        ++made;
        return std::make_shared<WCollectionEmptyView>();
    });
    other->showEmptyView();
    other->showEmptyView();
    EXPECT_EQ(made, 1) << "made once, then kept";
    // The page fills the view's own bounds.
    EXPECT_EQ(other->emptyView()->frame(), (ui::Rect{0, 0, 200, 300}));
}

TEST_F(WCollectionViewControllerTest, AGridOfItemsDraws)
{
    // Eight cells of 100 points each, all of which the test expects to be visible at once.
    std::vector<std::shared_ptr<WCollectionViewCellItem>> items;
    for (const char* title : {"雅思", "托福", "考研", "四六级", "日语", "韩语", "法语", "德语"})
        items.push_back(std::make_shared<GridTestItem>(title, "GridTestCell"));
    show(items);
    lmtest::UIDriver ui;
    ui.playFramesUntilIdle();
    EXPECT_EQ(grid->visibleCells().size(), 8u);
    EXPECT_TRUE(ui.writePNG(home() / "grid.png"));
}
