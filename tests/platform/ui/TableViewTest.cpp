#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

// A cell that shows one text and counts its reuses; like the client's cells it drops its
// data when reused.
struct RowCell : TableViewCell {
    RowCell() : TableViewCell(TableViewCellStyle::Subtitle, "Row") {}
    int reuses = 0;
    std::string shown;
    void show(const std::string& text)
    {
        shown = text;
        textLabel()->setText(text);
    }
    void prepareForReuse() override
    {
        TableViewCell::prepareForReuse();
        ++reuses;
        shown.clear();
        textLabel()->setText("");
    }
};

// Sections of texts, with optional header heights, recording what the table tells it.
struct Model : TableViewDataSource, TableViewDelegate {
    std::vector<std::vector<std::string>> sections;
    double headerHeight = 0;
    bool editable = false;
    int cellsMade = 0;
    std::vector<std::string> events;

    int numberOfSectionsInTableView(TableView&) override { return int(sections.size()); }
    int numberOfRowsInSection(TableView&, int s) override { return int(sections[size_t(s)].size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override
    {
        auto cell = std::static_pointer_cast<RowCell>(t.dequeueReusableCellWithIdentifier("Row"));
        if (!cell) {
            cell = std::make_shared<RowCell>();
            ++cellsMade;
        }
        cell->show(sections[size_t(ip.section)][size_t(ip.row)]);
        return cell;
    }
    double heightForHeaderInSection(TableView&, int) override { return headerHeight; }
    std::string titleForHeaderInSection(TableView&, int s) override { return "Section " + std::to_string(s); }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { events.push_back("select " + ip.toString()); }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override { events.push_back("deselect " + ip.toString()); }
    bool canEditRowAtIndexPath(TableView&, const IndexPath&) override { return editable; }
    void commitEditingStyle(TableView& t, TableViewCellEditingStyle, const IndexPath& ip) override
    {
        events.push_back("delete " + ip.toString());
        auto& rows = sections[size_t(ip.section)];
        rows.erase(rows.begin() + ip.row);
        t.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Fade);
    }

    static std::vector<std::string> rows(const std::string& prefix, int n)
    {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(prefix + std::to_string(i));
        return out;
    }
};

class TableViewTest : public lmtest::Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        window = std::make_shared<Window>();
        table = std::make_shared<TableView>(Rect{0, 0, 375, 667});
        table->setDelegate(model);
        table->setDataSource(model);
        window->addSubview(table);
    }

    // Every visible cell shows its own row's data, and the table holds no other cells.
    void expectCellsMatchModel()
    {
        auto cells = table->visibleCells();
        auto paths = table->indexPathsForVisibleRows();
        ASSERT_EQ(cells.size(), paths.size());
        ASSERT_FALSE(cells.empty());
        for (size_t i = 0; i < cells.size(); ++i) {
            const IndexPath ip = paths[i];
            EXPECT_EQ(static_cast<RowCell&>(*cells[i]).shown, model->sections[size_t(ip.section)][size_t(ip.row)]) << ip.toString();
            EXPECT_EQ(cells[i]->frame(), table->rectForRowAtIndexPath(ip));
        }
        size_t attached = 0;
        for (auto& v : table->subviews())
            attached += std::dynamic_pointer_cast<TableViewCell>(v) != nullptr;
        EXPECT_EQ(attached, cells.size());
    }

    Point centerOfRow(const IndexPath& ip) { return table->convertPoint(table->rectForRowAtIndexPath(ip).center(), nullptr); }

    std::shared_ptr<Window> window;
    std::shared_ptr<TableView> table;
    std::shared_ptr<Model> model = std::make_shared<Model>();
};

} // namespace

TEST_F(TableViewTest, ReusedCellsGetTheNewRowsDataAndKeepNothingStale)
{
    model->sections = {Model::rows("row ", 1000)};
    // 667 points of 44-point rows: rows 0 to 15 are on screen, and only they have cells.
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 16u);
    EXPECT_EQ(model->cellsMade, 16);
    expectCellsMatchModel();
    table->selectRowAtIndexPath(IndexPath{0, 0}, false, TableViewScrollPosition::None);
    table->cellForRowAtIndexPath({0, 1})->setHighlighted(true);

    for (int step = 1; step <= 40; ++step) {
        table->setContentOffset({0, step * 500.0});
        expectCellsMatchModel();
    }
    // Scrolling through 20,000 points made at most one more cell than a screenful.
    EXPECT_LE(model->cellsMade, 17);
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{0, 20000 / 44}));
    for (auto& cell : table->visibleCells()) {
        EXPECT_GT(static_cast<RowCell&>(*cell).reuses, 0);
        EXPECT_FALSE(cell->isSelected());
        EXPECT_FALSE(cell->isHighlighted());
    }

    // The selection belongs to the row, not to the cell: back at the top, row 0 shows it again.
    table->setContentOffset({0, 0});
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0})->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 40}), nullptr); // off screen
}

TEST_F(TableViewTest, BatchUpdatesKeepRowsCellsAndSelectionConsistent)
{
    model->sections = {Model::rows("a", 10), Model::rows("b", 3)};
    model->headerHeight = 20;
    expectCellsMatchModel();
    table->selectRowAtIndexPath(IndexPath{0, 5}, false, TableViewScrollPosition::None);
    auto a5 = table->cellForRowAtIndexPath({0, 5});

    // Deletions count in the old numbering, insertions in the new.
    auto& a = model->sections[0];
    a.erase(a.begin() + 3);
    a.erase(a.begin() + 1);
    a.insert(a.begin(), "new a");
    model->sections[1] = {"c0", "c1"};
    table->beginUpdates();
    table->deleteRowsAtIndexPaths({{0, 1}, {0, 3}}, TableViewRowAnimation::Fade);
    table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Automatic);
    table->deleteSections({1}, TableViewRowAnimation::Fade);
    table->insertSections({1}, TableViewRowAnimation::Fade);
    table->endUpdates();

    EXPECT_EQ(table->numberOfRowsInSection(0), 9);
    EXPECT_EQ(table->numberOfRowsInSection(1), 2);
    expectCellsMatchModel();
    // Old row 5 is now row 4, the same cell, still selected.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 4}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 4}), a5);
    EXPECT_TRUE(a5->isSelected());
    EXPECT_EQ(table->rectForHeaderInSection(1).y(), 20 + 9 * 44);

    // Updates that do not add up to the data source's counts are the caller's fault: a debug
    // build stops with the reason; a release build logs it and reloads.
    std::vector<std::string> errors;
    core::Log::setSink([&](core::LogLevel level, std::string_view line) {
        if (level == core::LogLevel::Error)
            errors.emplace_back(line);
    });
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"two rows added, one announced",
         [&] {
             a.insert(a.begin(), {"x", "y"});
             table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Fade);
         }},
        {"deletion out of range",
         [&] {
             a.pop_back();
             table->deleteRowsAtIndexPaths({{0, 40}}, TableViewRowAnimation::Fade);
         }},
        {"section gone without deleteSections",
         [&] {
             model->sections.pop_back();
             table->reloadSections({0}, TableViewRowAnimation::Fade);
         }},
    };
#ifndef NDEBUG
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (auto& c : cases)
        EXPECT_DEATH(c.change(), "check failed: map.error.empty") << c.what;
#else
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        c.change();
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_EQ(table->numberOfSections(), int(model->sections.size()));
        EXPECT_EQ(table->numberOfRowsInSection(0), int(a.size()));
        expectCellsMatchModel();
    }
#endif
    core::Log::setSink({});
}

TEST_F(TableViewTest, TapHighlightsOnTouchDownAndSelectsTheRowOnTouchUp)
{
    model->sections = {Model::rows("a", 3), Model::rows("b", 5)};
    model->headerHeight = 30;
    const IndexPath b2{1, 2};
    const Point p = centerOfRow(b2);
    EXPECT_EQ(table->indexPathForRowAtPoint(table->convertPointFrom(p, nullptr)), b2);

    window->sendTouch(TouchPhase::Began, p);
    EXPECT_TRUE(table->cellForRowAtIndexPath(b2)->isHighlighted());
    EXPECT_TRUE(model->events.empty());
    window->sendTouch(TouchPhase::Ended, p);
    EXPECT_FALSE(table->cellForRowAtIndexPath(b2)->isHighlighted());
    EXPECT_TRUE(table->cellForRowAtIndexPath(b2)->isSelected());
    EXPECT_EQ(model->events, (std::vector<std::string>{"select [1, 2]"}));

    // Another row: the old one is deselected first.
    window->tap(centerOfRow({0, 1}));
    EXPECT_EQ(model->events, (std::vector<std::string>{"select [1, 2]", "deselect [1, 2]", "select [0, 1]"}));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 1}}));

    // A drag that starts on a row scrolls instead, and takes the highlight away.
    model->events.clear();
    const Point start = centerOfRow({1, 0});
    window->sendTouch(TouchPhase::Began, start);
    EXPECT_TRUE(table->cellForRowAtIndexPath({1, 0})->isHighlighted());
    window->sendTouch(TouchPhase::Moved, {start.x, start.y - 40});
    EXPECT_FALSE(table->cellForRowAtIndexPath({1, 0})->isHighlighted());
    window->sendTouch(TouchPhase::Ended, {start.x, start.y - 40});
    EXPECT_TRUE(model->events.empty());

    // Taps on a section header select nothing; nor do taps when selection is off.
    window->tap(table->convertPoint(table->rectForHeaderInSection(1).center(), nullptr));
    table->setAllowsSelection(false);
    window->tap(centerOfRow({1, 3}));
    EXPECT_TRUE(model->events.empty());
}

// A finger that drags the list and rests before it lifts lets go of a list at rest: it stays where
// the finger left it, and the row under the finger does not open. A flick lifted at once runs on.
// The finger moves 120 points in 0.1 s, a frame a step, as a person's would.
TEST_F(TableViewTest, AListDraggedThenHeldStopsAtTheLiftAndOpensNoRow)
{
    model->sections = {Model::rows("a", 100)};
    for (const core::Seconds rest : {0.0, 0.3, 0.6}) {
        SCOPED_TRACE(testing::Message() << "rest " << rest);
        table->setContentOffset({0, 400});
        model->events.clear();
        const Point start = centerOfRow(table->indexPathsForVisibleRows()[8]);
        window->sendTouch(TouchPhase::Began, start);
        for (int i = 1; i <= 6; ++i) {
            advance(1.0 / 60);
            window->sendTouch(TouchPhase::Moved, {start.x, start.y - 20.0 * i});
        }
        advance(rest);
        const Point lift{start.x, start.y - 120};
        window->sendTouch(TouchPhase::Ended, lift);
        const double released = table->contentOffset().y;
        EXPECT_EQ(released, 520);
        advance(5);
        if (rest == 0)
            EXPECT_GT(table->contentOffset().y, released + 100) << "a flick runs on";
        else
            EXPECT_EQ(table->contentOffset().y, released) << "a finger at rest gives no fling";
        EXPECT_FALSE(table->isDecelerating());
        EXPECT_TRUE(model->events.empty()) << "the lift opened a row";
        EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
        EXPECT_EQ(loop().currentMode(), core::Mode::Default);
    }
}

TEST_F(TableViewTest, SwipeLeftUncoversDeleteWhichCommitsTheRow)
{
    model->sections = {Model::rows("a", 5)};
    model->editable = true;
    const Point row1 = centerOfRow({0, 1});
    window->drag({300, row1.y}, {150, row1.y});
    auto cell = table->cellForRowAtIndexPath({0, 1});
    EXPECT_TRUE(cell->isShowingDeleteConfirmation());
    EXPECT_EQ(table->contentOffset(), (Point{0, 0}));
    EXPECT_TRUE(model->events.empty());

    window->tap({360, row1.y});
    EXPECT_EQ(model->events, (std::vector<std::string>{"delete [0, 1]"}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    expectCellsMatchModel();
    for (auto& c : table->visibleCells())
        EXPECT_FALSE(c->isShowingDeleteConfirmation());

    // A tap elsewhere closes an open button without selecting; rows that cannot be edited do not slide.
    window->drag({300, row1.y}, {150, row1.y});
    window->tap(centerOfRow({0, 3}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isShowingDeleteConfirmation());
    EXPECT_EQ(model->events.size(), 1u);
    model->editable = false;
    window->drag({300, row1.y}, {150, row1.y});
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isShowingDeleteConfirmation());
}

TEST_F(TableViewTest, GeometryAndScrollingToRows)
{
    model->sections = {Model::rows("a", 30), Model::rows("b", 30)};
    model->headerHeight = 30;
    auto header = std::make_shared<View>(Rect{0, 0, 0, 100});
    table->setTableHeaderView(header);
    table->setTableFooterView(std::make_shared<View>(Rect{0, 0, 0, 50}));

    EXPECT_EQ(table->rectForHeaderInSection(0), (Rect{0, 100, 375, 30}));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), (Rect{0, 130 + 88, 375, 44}));
    EXPECT_EQ(table->rectForSection(1), (Rect{0, 130 + 30 * 44, 375, 30 + 30 * 44}));
    EXPECT_EQ(table->contentSize().height, 100 + 2 * (30 + 30 * 44) + 50);
    EXPECT_EQ(table->tableFooterView()->frame().y(), 100 + 2 * (30 + 30 * 44));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 130 + 44 * 29 + 43}), (IndexPath{0, 29}));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 120}), std::nullopt); // a header

    struct Case {
        TableViewScrollPosition position;
        double rowOnScreenY; // where the row's top lands, in the table's frame
    };
    const IndexPath target{1, 10};
    for (const Case c : {Case{TableViewScrollPosition::Middle, (667 - 44) / 2.0}, Case{TableViewScrollPosition::Bottom, 667 - 44},
                         Case{TableViewScrollPosition::Top, 0}}) {
        table->scrollToRowAtIndexPath(target, c.position, false);
        EXPECT_EQ(table->rectForRowAtIndexPath(target).y() - table->contentOffset().y, c.rowOnScreenY);
        EXPECT_NE(table->cellForRowAtIndexPath(target), nullptr);
    }
    // A plain table's header stays pinned at the top while its section scrolls under it.
    EXPECT_EQ(table->headerViewForSection(1)->frame().y(), table->contentOffset().y);
    EXPECT_EQ(table->headerViewForSection(0), nullptr);

    table->scrollToRowAtIndexPath({0, 0}, TableViewScrollPosition::None, true);
    advance(0.3);
    EXPECT_EQ(table->contentOffset().y, 130);
}

TEST_F(TableViewTest, DrawsCellsSeparatorsAndHeaders)
{
    struct Screen : Model {
        std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override
        {
            auto cell = Model::cellForRowAtIndexPath(t, ip);
            cell->detailTextLabel()->setText("第" + std::to_string(ip.row + 1) + "课 · 12:30");
            cell->setAccessoryType(ip.section == 0 ? TableViewCellAccessoryType::DisclosureIndicator
                                                   : TableViewCellAccessoryType::Checkmark);
            return cell;
        }
    };
    auto screen = std::make_shared<Screen>();
    screen->sections = {{"课程介绍 Introduction", "Lesson two", "Lesson three"}, Model::rows("Download ", 12)};
    screen->headerHeight = 28;
    table->setDelegate(screen);
    table->setDataSource(screen);
    auto banner = std::make_shared<Label>(Rect{0, 0, 375, 80});
    banner->setText("我的课程");
    banner->setTextAlignment(TextAlignment::Center);
    banner->setBackgroundColor(Color::hex(0x09BC64));
    table->setTableHeaderView(banner);
    table->selectRowAtIndexPath(IndexPath{0, 1}, false, TableViewScrollPosition::None);

    const auto path = home() / "table.png";
    ASSERT_TRUE(window->writePNG(path));
    auto image = Image::fromFile(path);
    ASSERT_TRUE(image);
    // Pixels at scale 2: the banner, a section header's grey, the selected row's grey and the
    // hairline under the first row, which starts 15 points in.
    auto at = [&](double x, double y) { return image->pixel(int(x * 2), int(y * 2)).rgbHex(); };
    EXPECT_EQ(at(5, 40), 0x09BC64u);
    EXPECT_EQ(at(370, 80 + 14), 0xF7F7F7u);
    EXPECT_EQ(at(5, 80 + 28 + 44 + 22), 0xD9D9D9u);
    EXPECT_EQ(at(100, 80 + 28 + 43.75), 0xC8C7CCu);
    EXPECT_EQ(at(5, 80 + 28 + 43.75), 0xFFFFFFu);
}

TEST_F(TableViewTest, AReloadWhileTheTopInsetClosesLeavesAShortListAtItsRestingTop)
{
    // A pull-to-refresh ending: the header inset closes over half a second and the rows arrive.
    model->sections = {Model::rows("r", 2)};
    table->reloadData();
    table->setContentInset({62, 0, 0, 0});
    table->setContentOffset({0, -62});
    View::animate(0.5, [&] {
        table->setContentInset({0, 0, 0, 0});
        table->setContentOffset({0, 0});
    });
    advance(0.1);
    model->sections = {Model::rows("s", 3)};
    table->reloadData();
    advance(1);
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(table->contentOffset().y, 0) << "the list must not stay pushed down by the closing inset";
}

// A list scrolled far down whose rows are replaced by fewer (a tab switch): it rests at its new
// end, showing rows, not empty space past them.
TEST_F(TableViewTest, ABatchThatShrinksTheContentKeepsTheOffsetWithinIt)
{
    model->sections = {Model::rows("intro", 60)};
    table->reloadData();
    table->layoutIfNeeded();
    table->setContentOffset({0, 60 * 44 - 667});
    model->sections = {Model::rows("replay", 5)};
    std::vector<IndexPath> leaving, arriving;
    for (int r = 0; r < 60; ++r)
        leaving.push_back({0, r});
    for (int r = 0; r < 5; ++r)
        arriving.push_back({0, r});
    table->beginUpdates();
    table->deleteRowsAtIndexPaths(leaving, TableViewRowAnimation::Left);
    table->insertRowsAtIndexPaths(arriving, TableViewRowAnimation::Right);
    table->endUpdates();
    EXPECT_EQ(table->contentOffset().y, 0);
    table->layoutIfNeeded();
    expectCellsMatchModel();
}
