/*
 * Tests CollectionView with a flow layout, using a Grid model that serves as both data source and
 * delegate. ItemCell records which item it shows and how often it was reused. The fixture builds a
 * 375 by 667 collection view inside a window and registers the "Item" cell and "Header" header
 * factories. The first test checks layout frames case by case; the second checks scrolling reuse,
 * tap selection and reload.
 */
#include <string>
#include <vector>

#include "platform/ui/CollectionView.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

// item is set by cellForItemAtIndexPath and reset to -1 on reuse, so a stale cell shows -1 rather
// than an old item.
struct ItemCell : CollectionViewCell {
    int item = -1;
    int reuses = 0;
    void prepareForReuse() override
    {
        // The base reset runs first so the cell's shared state is cleared before the test fields
        // are.
        CollectionViewCell::prepareForReuse();
        item = -1;
        ++reuses;
    }
};

// Sections of item counts, optional per-item sizes, recording selections.
struct Grid : CollectionViewDataSource, CollectionViewDelegate {
    std::vector<int> counts;
    std::function<Size(const IndexPath&)> sizeOf; // empty: the layout's item size
    std::vector<std::string> events;

    int numberOfSectionsInCollectionView(CollectionView&) override { return int(counts.size()); }
    // Indexes counts by section, so the section must be below counts.size().
    int numberOfItemsInSection(CollectionView&, int s) override { return counts[size_t(s)]; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) override
    {
        // The static cast relies on "Item" being registered with the ItemCell factory in SetUp.
        auto cell = std::static_pointer_cast<ItemCell>(cv.dequeueReusableCellWithReuseIdentifier("Item", ip));
        cell->item = ip.item();
        return cell;
    }
    std::shared_ptr<CollectionReusableView> viewForSupplementaryElementOfKind(CollectionView& cv, const std::string& kind,
                                                                              const IndexPath& ip) override
    {
        return cv.dequeueReusableSupplementaryViewOfKind(kind, "Header", ip);
    }
    Size sizeForItemAtIndexPath(CollectionView& cv, CollectionViewFlowLayout& layout, const IndexPath& ip) override
    {
        // With no sizeOf, the base delegate's answer is used.
        return sizeOf ? sizeOf(ip) : CollectionViewDelegate::sizeForItemAtIndexPath(cv, layout, ip);
    }
    void didSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override { events.push_back("select " + ip.toString()); }
    void didDeselectItemAtIndexPath(CollectionView&, const IndexPath& ip) override { events.push_back("deselect " + ip.toString()); }
};

class CollectionViewTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        window = std::make_shared<Window>();
        layout = std::make_shared<CollectionViewFlowLayout>();
        grid = std::make_shared<CollectionView>(Rect{0, 0, 375, 667}, layout);
        grid->registerCell("Item", [](const std::string&) { return std::make_shared<ItemCell>(); });
        grid->registerSupplementaryView(kCollectionElementKindSectionHeader, "Header",
                                        [](const std::string&) { return std::make_shared<CollectionReusableView>(); });
        // One model object fills both roles, so selection events land in the same Grid the data
        // comes from.
        grid->setDataSource(model);
        grid->setDelegate(model);
        window->addSubview(grid);
    }
    // Reads layout attributes rather than cell frames, so it works for items scrolled off screen.
    // The result is dereferenced unchecked.
    Rect frameOf(int item, int section = 0) { return grid->layoutAttributesForItemAtIndexPath(IndexPath::forItem(item, section))->frame; }

    std::shared_ptr<Window> window;
    std::shared_ptr<CollectionViewFlowLayout> layout;
    std::shared_ptr<CollectionView> grid;
    // Built with the fixture, so SetUp can hand a non-null model to the view.
    std::shared_ptr<Grid> model = std::make_shared<Grid>();
};

} // namespace

TEST_F(CollectionViewTest, FlowLayoutFillsRowsAndSharesTheSpareWidth)
{
    struct Case {
        const char* what;
        Size item;
        EdgeInsets inset;
        double spacing;
        double header;
        std::function<Size(const IndexPath&)> sizeOf;
        std::vector<int> counts;
        std::vector<Rect> expected; // section 0, then section 1
    };
    // Case 1: 355 points inside the insets fit four 70-point items with three 25-point gaps
    // exactly, giving x of 10, 105, 200 and 295. Rows start at 40 under the header and advance by
    // 110 plus 10. Case 2: three 100-point items leave 75 spare, split into two 37.5 gaps. Case 3:
    // the 375-wide item fills a row alone. The 20-high item is centred in the 40-high row at 40 +
    // 10.
    const std::vector<Case> cases = {
        {"exactly four across, then a short row, then the next section under its header",
         {70, 110}, {0, 10, 0, 10}, 25, 40, {}, {6, 1},
         {{10, 40, 70, 110}, {105, 40, 70, 110}, {200, 40, 70, 110}, {295, 40, 70, 110}, {10, 160, 70, 110}, {105, 160, 70, 110},
          {10, 310, 70, 110}}},
        {"spare width shared between gaps; the last row keeps the columns",
         {100, 50}, {}, 10, 0, {}, {5},
         {{0, 0, 100, 50}, {137.5, 0, 100, 50}, {275, 0, 100, 50}, {0, 60, 100, 50}, {137.5, 60, 100, 50}}},
        {"sizes from the delegate: a full-width item alone, mixed heights centred in a short last row",
         {}, {}, 10, 0,
         [](const IndexPath& ip) { return ip.item() == 0 ? Size{375, 30} : Size{150, ip.item() == 1 ? 40.0 : 20.0}; }, {3},
         {{0, 0, 375, 30}, {0, 40, 150, 40}, {160, 50, 150, 20}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        layout->setItemSize(c.item);
        layout->setSectionInset(c.inset);
        layout->setMinimumInteritemSpacing(c.spacing);
        // Only the height of the header reference size is used; the header spans the full 375
        // width.
        layout->setHeaderReferenceSize({0, c.header});
        model->counts = c.counts;
        model->sizeOf = c.sizeOf;
        grid->reloadData();
        // k walks the expected frames in section order, then item order.
        size_t k = 0;
        for (int s = 0; s < int(c.counts.size()); ++s)
            for (int i = 0; i < c.counts[size_t(s)]; ++i)
                EXPECT_EQ(frameOf(i, s), c.expected[k++]) << "item " << i << " of section " << s;
        // Headers at their reference height, above each section's items.
        if (c.header > 0) {
            // Section 1's header starts at 270, where section 0's last row ends (160 plus 110),
            // and is 40 high.
            EXPECT_EQ(grid->supplementaryViewForElementKind(kCollectionElementKindSectionHeader, {1, 0})->frame(),
                      (Rect{0, 270, 375, c.header}));
        }
        // Each visible cell sits at its item's frame.
        for (auto& cell : grid->visibleCells())
            EXPECT_EQ(cell->frame(), grid->layoutAttributesForItemAtIndexPath(*grid->indexPathForCell(*cell))->frame);
    }
}

TEST_F(CollectionViewTest, ReusesCellsAndSelectsTheTappedItem)
{
    // Three 100-point items plus two 10-point gaps use 320 of the 375 points; four would need 430.
    layout->setItemSize({100, 100});
    model->counts = {300};
    // Three across, 110 points a row: rows 0 to 6 show on a 667-point screen.
    EXPECT_EQ(grid->visibleCells().size(), 21u);
    // Scrolls to row 50 at 5500. Rows 50 to 56 are visible, because row 56 starts at 6160, under
    // the bottom edge at 6167. All their cells must be reused ones.
    grid->setContentOffset({0, 110 * 50});
    auto cells = grid->visibleCells();
    EXPECT_EQ(cells.size(), 21u);
    for (auto& cell : cells) {
        EXPECT_EQ(static_cast<ItemCell&>(*cell).item, grid->indexPathForCell(*cell)->item());
        EXPECT_GT(static_cast<ItemCell&>(*cell).reuses, 0);
    }

    // Item 152 is row 50, column 2, so it is on screen at this offset.
    const Rect r = frameOf(152);
    // Layout frames are in the grid's content coordinates. The point is converted to window
    // coordinates for the touch.
    const Point p = grid->convertPoint(r.center(), nullptr);
    window->sendTouch(TouchPhase::Began, p);
    EXPECT_TRUE(grid->cellForItemAtIndexPath(IndexPath::forItem(152, 0))->isHighlighted());
    window->sendTouch(TouchPhase::Ended, p);
    window->tap(grid->convertPoint(frameOf(153).center(), nullptr));
    // Tapping 153 deselects 152 before selecting 153, so only one item is selected at a time.
    EXPECT_EQ(model->events, (std::vector<std::string>{"select [0, 152]", "deselect [0, 152]", "select [0, 153]"}));
    EXPECT_TRUE(grid->cellForItemAtIndexPath(IndexPath::forItem(153, 0))->isSelected());
    EXPECT_FALSE(grid->cellForItemAtIndexPath(IndexPath::forItem(152, 0))->isSelected());

    // Reloading with fewer items drops the selection and the cells past the end.
    model->counts = {4};
    grid->reloadData();
    grid->setContentOffset({0, 0});
    EXPECT_EQ(grid->indexPathsForVisibleItems().size(), 4u);
    EXPECT_TRUE(grid->indexPathsForSelectedItems().empty());
    // Four items make two rows: 100, plus 10 spacing, plus 100, with no trailing spacing.
    EXPECT_EQ(grid->contentSize(), (Size{375, 210}));
}
