#include <string>
#include <vector>

#include "app/kit/WListTableViewController.h"
#include "app/kit/WNavigationController.h"
#include "app/kit/WNavigator.h"
#include "app/kit/WTableCellGroupStyleItem.h"
#include "app/kit/WTableEmptyView.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace {

// A row whose height is whatever it is told, counting the times it is asked.
class CountingItem : public WTableViewCellItem {
public:
    explicit CountingItem(double height = 44) : answer(height) {}
    std::string cellClass() const override { return "KitTestCell"; }
    // Counting the calls here is what lets a test see whether the kit used its stored height:
    // `asked` rises only when the kit calls through instead of reusing the cached value.
    double heightForTableView(ui::TableView&) override
    {
        ++asked;
        return answer;
    }
    double answer;
    int asked = 0;
};
// Another row class showing the same cell class.
class OtherItem : public CountingItem {};

// flip reports the cell's own item with the info "switch" through handleAction, which ends in the
// screen's handleActionForCell.
class KitTestCell : public WTableViewCell {
public:
    // A switch in the row, as settings rows have.
    void flip() { handleAction(core::Value(tableViewCellItem()), "switch"); }
};

// Cells the table makes itself, from a maker registered for the class's identifier.
class KitTestMadeCell : public WTableViewCell {
public:
    // Returning true makes the kit take this class's cells from the table's registered maker by
    // index path instead of building them itself. The fixed 70 is read back through
    // reuse::heightForObject.
    static bool dequeueUseIndexPath() { return true; }
    static double heightForObject(const core::Value&, ui::TableView&) { return 70; }
};
class MadeItem : public CountingItem {
public:
    std::string cellClass() const override { return "KitTestMadeCell"; }
};

class KitTestList : public WListTableViewController {
public:
    // The empty-view hook as a list screen of its own reaches it.
    using WListTableViewController::emptyView;
    using WListTableViewController::setEmptyView;
    std::vector<std::string> cellActions;
    // Records each info text, adding " with item" when the value carries a WTableViewCellItem, so
    // one string shows that both the info and the object arrived.
    void handleActionForCell(WTableViewCell&, const core::Value& object, const std::string& info) override
    {
        cellActions.push_back(info + (object.object<WTableViewCellItem>() ? " with item" : ""));
    }
};
// Turns pull-to-refresh on only after it was shown, as screens do when the sign-in state changes.
class KitTestRefreshList : public WListTableViewController {
public:
    // Starts false, so the first setup call builds no refresh driver; the test turns it on
    // afterwards.
    bool refreshOn = false;
    int refreshes = 0;
    bool enablePullToRefresh() const override { return refreshOn; }
    bool enableLoadMore() const override { return true; }
    void scrollView_didTriggerPullToRefresh(ui::ScrollView&, WPRLMWrapper&) override { ++refreshes; }
};
class KitTestTarget : public WViewController {
public:
    std::string courseId;
    // Keeps the query's courseId so a routing test can tell which row's action opened this screen.
    void initWithNavigatorURL(const std::string&, const core::ValueMap& query) override { courseId = core::at(query, "courseId").text(); }
};

} // namespace

// The names used as strings in the URL map, in cellClass and in reuse::makeCell must be registered
// so the kit can construct them by name.
LM_REGISTER_CLASS(WTableViewCell, KitTestCell);
LM_REGISTER_CLASS(WTableViewCell, KitTestMadeCell);
LM_REGISTER_CLASS(ui::ViewController, KitTestList);
LM_REGISTER_CLASS(ui::ViewController, KitTestTarget);
LM_REGISTER_CLASS(ui::ViewController, KitTestRefreshList);

namespace {

class WTableViewControllerTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        nav = WNavigator::navigator();
        nav->urlMap().add("lm://root", "KitTestList");
        nav->urlMap().add("lm://courseDetail", "KitTestTarget");
        nav->urlMap().add("lm://refreshing", "KitTestRefreshList");
        // The URL goes through the map registered above, so the result is a KitTestList;
        // advance(1) lets the queued main-queue work finish before the table is read.
        screen = std::dynamic_pointer_cast<KitTestList>(URLAction::open("lm://root"));
        ASSERT_TRUE(screen);
        advance(1);
        table = screen->tableView();
        ASSERT_TRUE(table);
    }
    // Gives null when the window's root is not a WNavigationController.
    std::shared_ptr<ui::ViewController> top() const
    {
        auto stack = std::dynamic_pointer_cast<WNavigationController>(nav->window()->rootViewController());
        return stack ? stack->topViewController() : nullptr;
    }
    // Laying out right after setItems makes the rows and headers exist before any assertion looks
    // at them.
    void show(std::vector<std::shared_ptr<WTableSection>> sections)
    {
        screen->setItems(std::move(sections));
        table->layoutIfNeeded();
    }

    std::shared_ptr<WNavigator> nav;
    std::shared_ptr<KitTestList> screen;
    std::shared_ptr<ui::TableView> table;
    lmtest::UIDriver ui;
};

} // namespace

TEST_F(WTableViewControllerTest, HeightsAreComputedOnceUnlessTooSmallOrAskedToRecompute)
{
    struct Case {
        double answer;
        int askedAfterThreeRequests;
    };
    // A height of 50 is asked once and then cached. Heights of 0.0005 and 0 are asked on every
    // request, three times over three calls, so too small a value is never stored.
    for (const Case c : {Case{50, 1}, Case{0.0005, 3}, Case{0, 3}}) {
        auto item = std::make_shared<CountingItem>(c.answer);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(item->_heightForTableView(*table), c.answer);
        EXPECT_EQ(item->asked, c.askedAfterThreeRequests) << c.answer;
    }

    // Through the table: one question per item across reloads, then again after a recompute.
    auto row = std::make_shared<CountingItem>(60);
    // The flat item list becomes a single section.
    screen->setOneDItems(WListTableViewController::Items{row});
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 60);
    EXPECT_EQ(row->asked, 1);
    row->answer = 80;
    // Changing the answer alone would keep the cached 60. Clearing the cache makes the next reload
    // ask again, which gives 80 and a count of 2.
    row->setNeedsRecaculateHeight();
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 80);
    EXPECT_EQ(row->asked, 2);
}

TEST_F(WTableViewControllerTest, CellsAreMadeAndReusedByClassNameAndReportActionsToTheScreen)
{
    WListTableViewController::Items rows;
    for (int i = 0; i < 30; ++i)
        rows.push_back(i % 2 ? std::make_shared<OtherItem>() : std::make_shared<CountingItem>());
    screen->setOneDItems(rows);
    table->layoutIfNeeded();

    // Section 0, row 1 holds an OtherItem.
    auto cell = std::dynamic_pointer_cast<KitTestCell>(table->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "KitTestCell");
    // Item and cell point at each other, and both report the screen as delegate.
    EXPECT_EQ(cell->tableViewCellItem(), rows[1]);
    EXPECT_EQ(rows[1]->tableViewCell(), cell);
    EXPECT_EQ(cell->tableView(), table);
    EXPECT_EQ(cell->delegate(), std::static_pointer_cast<PZTableViewDelegate>(screen));
    EXPECT_EQ(rows[1]->delegate(), std::static_pointer_cast<PZTableViewDelegate>(screen));
    cell->flip();
    EXPECT_EQ(screen->cellActions, (std::vector<std::string>{"switch with item"}));

    // A kit cell is clear and keeps its colour against the ordinary setter.
    EXPECT_EQ(cell->backgroundColor(), ui::Color::clear());
    // The ordinary setter has no effect on a kit cell; only setCellBackgroundColor changes the
    // colour.
    cell->setBackgroundColor(ui::Color::red());
    EXPECT_EQ(cell->backgroundColor(), ui::Color::clear());
    cell->setCellBackgroundColor(ui::Color::white());
    EXPECT_EQ(cell->backgroundColor(), ui::Color::white());

    // Scrolling away hands the cell to a row of the other item class; its old item lets go.
    const size_t shown = table->visibleCells().size();
    // At 44 points a row, the offset 44 × 15 = 660 lies well past row 1 (44 to 88), so its cell
    // leaves the screen and is handed to a row further down.
    table->setContentOffset({0, 44 * 15});
    table->layoutIfNeeded();
    EXPECT_EQ(rows[1]->tableViewCell(), nullptr);
    EXPECT_EQ(table->visibleCells().size(), shown);
    bool reused = false;
    for (auto& visible : table->visibleCells())
        reused = reused || visible == cell;
    EXPECT_TRUE(reused);
    // After reuse, the cell's new item points back at the same cell.
    EXPECT_EQ(std::dynamic_pointer_cast<WTableViewCell>(cell)->tableViewCellItem()->tableViewCell(), cell);
}

TEST_F(WTableViewControllerTest, ACellClassMayTakeItsCellsFromTheTablesIndexPathDequeue)
{
    int made = 0;
    // The maker counts its calls and builds the cell through reuse::makeCell under the class's own
    // name.
    table->registerCell("KitTestMadeCell", [&made](const std::string&) {
        ++made;
        return std::static_pointer_cast<ui::TableViewCell>(reuse::makeCell("KitTestMadeCell", "KitTestMadeCell"));
    });
    show({WTableSection::make({std::make_shared<MadeItem>(), std::make_shared<CountingItem>()})});
    EXPECT_TRUE(std::dynamic_pointer_cast<KitTestMadeCell>(table->cellForRowAtIndexPath({0, 0})));
    // Only the MadeItem row goes through the maker; the CountingItem row's cell is built directly.
    EXPECT_EQ(made, 1) << "the class asked for the table's maker";
    EXPECT_TRUE(std::dynamic_pointer_cast<KitTestCell>(table->cellForRowAtIndexPath({0, 1})));

    // Without its own hooks a cell class gets the defaults: height 44 and no index-path dequeue.
    EXPECT_EQ(reuse::heightForObject("KitTestMadeCell", core::Value(), *table), 70);
    EXPECT_EQ(reuse::heightForObject("KitTestCell", core::Value(), *table), 44);
    EXPECT_FALSE(reuse::dequeueUseIndexPath("KitTestCell"));
}

TEST_F(WTableViewControllerTest, SelectionOpensTheActionOnTheNextTurnOrRunsTheCallbackAtOnce)
{
    struct Calls {
        int count = 0;
        const ui::TableView* table = nullptr; // not owned: the rows' callbacks must not keep the table
        bool infoWasNull = false;
    };
    auto both = std::make_shared<Calls>(), blockOnly = std::make_shared<Calls>();
    // Each callback shares one Calls record through its captured shared_ptr, so the test can read
    // what the call saw after it has run.
    auto record = [](std::shared_ptr<Calls> calls) {
        return [calls](const std::shared_ptr<ui::TableView>& t, const core::Value& info) {
            ++calls->count;
            calls->table = t.get();
            calls->infoWasNull = info.isNull();
        };
    };
    auto withAction = std::make_shared<CountingItem>();
    // applyAction returns the item, so a block can be chained onto the same row that carries the
    // action.
    withAction->applyAction(WURLAction{"lm://courseDetail", {{"courseId", "12"}}, false})->applyActionBlock(record(both));
    auto withBlock = std::make_shared<CountingItem>();
    withBlock->applyActionBlock(record(blockOnly));
    auto plain = std::make_shared<CountingItem>();
    show({WTableSection::make({withAction, withBlock, plain})});

    // A block-only row runs its callback during the tap, with the table and a null info, and the
    // row is deselected afterwards.
    ASSERT_TRUE(ui.tapRow(0, 1));
    EXPECT_EQ(blockOnly->count, 1);
    EXPECT_EQ(blockOnly->table, table.get());
    EXPECT_TRUE(blockOnly->infoWasNull);
    EXPECT_FALSE(table->indexPathForSelectedRow()) << "the row is deselected";

    // The plain row has neither an action nor a block, so tapping it must leave the stack as it
    // was.
    ASSERT_TRUE(ui.tapRow(0, 2));
    ASSERT_TRUE(ui.tapRow(0, 0));
    EXPECT_EQ(top(), screen) << "the action waits for the next turn of the main queue";
    advance(1);
    auto target = std::dynamic_pointer_cast<KitTestTarget>(top());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->courseId, "12");
    // When a row has both an action and a block, only the action runs.
    EXPECT_EQ(both->count, 0) << "an action wins over the callback";
}

TEST_F(WTableViewControllerTest, ARowsRouteOpensEvenWhenItsScreenIsGoneByTheNextTurn)
{
    nav->urlMap().add("lm://list", "KitTestList");
    std::weak_ptr<KitTestList> gone;
    {
        // Pushes a second list on top so that it can be dismissed while its row's route is still
        // pending.
        auto pushed = std::dynamic_pointer_cast<KitTestList>(URLAction::openWithQuery("lm://list", {}, false));
        ASSERT_TRUE(pushed);
        advance(1);
        auto row = std::make_shared<CountingItem>();
        row->applyAction(WURLAction{"lm://courseDetail", {{"courseId", "7"}}, false});
        pushed->setOneDItems(WListTableViewController::Items{row});
        pushed->tableView()->layoutIfNeeded();
        ASSERT_TRUE(ui.tapRow(0, 0));
        // Dismissing in the same turn as the tap, then leaving the scope, drops the last strong
        // reference before the queued route runs.
        Navigation::pzDismissViewControllerAnimated(*pushed, false);
        gone = pushed;
    }
    // The screen is already destroyed here, so the route must open without it.
    ASSERT_TRUE(gone.expired());
    advance(1);
    auto target = std::dynamic_pointer_cast<KitTestTarget>(top());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->courseId, "7");
}

TEST_F(WTableViewControllerTest, SectionHeaderItemsShowTheirCellAtTheirHeightAndSelectLikeRows)
{
    int headerTaps = 0;
    auto header = std::make_shared<CountingItem>(30);
    header->applyActionBlock([&](auto&, auto&) { ++headerTaps; });
    // Only the first section gets a header item; the second has none.
    show({WTableSection::make({std::make_shared<CountingItem>()}, header), WTableSection::make({std::make_shared<CountingItem>()})});

    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 30);
    // A section without a header item gets a header of height 0.
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 0);
    auto sectionView = std::dynamic_pointer_cast<PZtableSectionView>(table->headerViewForSection(0));
    ASSERT_TRUE(sectionView);
    EXPECT_EQ(sectionView->sectionItem(), header);
    auto cell = header->tableViewCell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->superview(), sectionView);
    // The header cell fills the table's width at the item's height of 30 and sits inside the
    // section view.
    EXPECT_EQ(cell->frame(), (ui::Rect{0, 0, table->bounds().width(), 30}));
    EXPECT_TRUE(cell->reuseIdentifier().empty()) << "section cells are never reused";

    // A tap on the header cell runs the header item's block, as a row tap would.
    ASSERT_TRUE(ui.tap(cell));
    EXPECT_EQ(headerTaps, 1);
}

TEST_F(WTableViewControllerTest, ListSectionsEmptyViewAndGroupBackgrounds)
{
    // An empty list still yields one section with zero rows, while nullopt removes the section
    // altogether.
    screen->setOneDItems(WListTableViewController::Items{});
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    ASSERT_TRUE(screen->oneDItems());
    screen->setOneDItems(std::nullopt);
    EXPECT_EQ(table->numberOfSections(), 0);
    EXPECT_FALSE(screen->oneDItems());

    // Until a view is set, each call builds a new WTableEmptyView with the default message.
    auto fresh = std::dynamic_pointer_cast<WTableEmptyView>(screen->emptyView());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->msg(), "暂无数据");
    EXPECT_NE(screen->emptyView(), fresh) << "a new one each time until one is set";
    auto own = std::make_shared<ui::View>();
    screen->setEmptyView(own);
    EXPECT_EQ(screen->emptyView(), own);

    struct Case {
        unsigned position;
        bool hasImage;
    };
    // Positions 1, 2 and 4 get a resizable background image; position 3 gets an image view with no
    // image.
    for (const Case c : {Case{1, true}, Case{2, true}, Case{4, true}, Case{3, false}}) {
        auto item = std::make_shared<WTableCellGroupStyleItem>();
        item->setPosition(c.position);
        auto cell = std::make_shared<WTableGroupStyleCell>();
        cell->setTableViewCellItem(item);
        auto background = std::dynamic_pointer_cast<ui::ImageView>(cell->backgroundView());
        ASSERT_TRUE(background);
        EXPECT_EQ(background->image() != nullptr, c.hasImage) << c.position;
        if (c.hasImage) {
            EXPECT_TRUE(background->image()->isResizable());
        }
    }
    // A new item's default position is 2.
    EXPECT_EQ(WTableCellGroupStyleItem().position(), 2u);
}

TEST_F(WTableViewControllerTest, PullToRefreshTurnedOnLaterGetsOneDriverThatRefreshesTheScreen)
{
    auto list = std::dynamic_pointer_cast<KitTestRefreshList>(URLAction::openWithQuery("lm://refreshing", {}, false));
    ASSERT_TRUE(list);
    advance(1);
    // While refreshOn is false, setup builds no driver.
    list->setupPullToRefreshAndLoadMore();
    EXPECT_FALSE(list->prlmWrapper());

    list->refreshOn = true;
    // Once refreshing is on, the first setup builds the driver and later calls keep the same one.
    list->setupPullToRefreshAndLoadMore();
    auto driver = list->prlmWrapper();
    ASSERT_TRUE(driver);
    list->setupPullToRefreshAndLoadMore();
    EXPECT_EQ(list->prlmWrapper(), driver);
    EXPECT_TRUE(driver->enableLoadMore());
    EXPECT_EQ(driver->pullToRefreshView()->superview(), list->tableView());

    // The screen forwards its table's scrolling to the driver.
    ASSERT_TRUE(ui.drag({100, 200}, {100, 400}));
    EXPECT_EQ(list->refreshes, 1);
    EXPECT_EQ(driver->state(), WPRLMWrapper::Refreshing);

    // The footer follows the rows the screen shows.
    WListTableViewController::Items rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(std::make_shared<CountingItem>(50));
    list->setOneDItems(rows);
    list->tableView()->layoutIfNeeded();
    // 20 rows × 50 points = 1000, so the footer sits just below the last row.
    EXPECT_EQ(driver->loadMoreView()->frame().y(), 1000);
}
