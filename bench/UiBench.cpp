// Laying out and drawing a full screen of labelled rows, as a list screen does each frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/ui/Constraint.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

constexpr int kRows = 30;

std::shared_ptr<Window> buildScreen()
{
    auto window = std::make_shared<Window>();
    window->setBackgroundColor(Color::white());
    const Size screen = Screen::main().size();
    const double rowHeight = screen.height / kRows;
    auto icon = Image::filled(Color::hex(0x09BC64), {12, 12});
    for (int i = 0; i < kRows; ++i) {
        auto row = std::make_shared<View>(Rect{0, i * rowHeight, screen.width, rowHeight});
        row->setBackgroundColor(i % 2 ? Color::white() : Color::gray(0.97));
        auto line = Layer::make();
        line->setFrame({0, rowHeight - 0.5, screen.width, 0.5});
        line->setBackgroundColor(Color::hex(0xE1E1E1));
        row->layer().addSublayer(line);

        auto image = std::make_shared<ImageView>(icon);
        auto title = std::make_shared<Label>();
        title->setFont(Font::systemFont(14));
        title->setTextColor(Color::hex(0x222222));
        title->setText("第" + std::to_string(i + 1) + "课 课程名称 Lesson title");
        auto detail = std::make_shared<Label>();
        detail->setFont(Font::systemFont(12));
        detail->setTextColor(Color::hex(0x666666));
        detail->setText(std::to_string(10 + i) + "M / 120M");
        for (auto v : std::vector<std::shared_ptr<View>>{image, title, detail})
            row->addSubview(v);
        image->makeConstraints([&](ConstraintMaker& make) {
            make.left().equalTo(row).offset(12);
            make.centerY().equalTo(row);
        });
        detail->makeConstraints([&](ConstraintMaker& make) {
            make.right().equalTo(row).inset(12);
            make.centerY().equalTo(row);
        });
        title->makeConstraints([&](ConstraintMaker& make) {
            make.left().equalTo(image->anchor(LayoutAttribute::Right)).offset(8);
            make.right().lessThanOrEqualTo(detail->anchor(LayoutAttribute::Left)).offset(-8);
            make.centerY().equalTo(row);
        });
        window->addSubview(row);
    }
    return window;
}

// A new screen each frame: views, text layouts and the drawing all from scratch.
void BM_BuildLayoutAndDrawScreen(benchmark::State& state)
{
    lmtest::freshProcess();
    for (auto _ : state) {
        auto window = buildScreen();
        auto image = window->snapshot();
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_BuildLayoutAndDrawScreen)->Unit(benchmark::kMillisecond);

// The same screen laid out again with new texts and redrawn: the steady per-frame cost.
void BM_RelayoutAndRedrawScreen(benchmark::State& state)
{
    lmtest::freshProcess();
    auto window = buildScreen();
    window->snapshot();
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (auto& row : window->subviews()) {
            auto detail = std::static_pointer_cast<Label>(row->subviews()[2]);
            detail->setText(std::to_string(frame % 100) + "M / 120M");
        }
        auto image = window->snapshot();
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_RelayoutAndRedrawScreen)->Unit(benchmark::kMillisecond);

// Only measuring: what a table asks of each row's labels to size its cells.
void BM_MeasureChineseText(benchmark::State& state)
{
    lmtest::freshProcess();
    auto label = std::make_shared<Label>();
    label->setFont(Font::systemFont(14));
    label->setNumberOfLines(0);
    int i = 0;
    for (auto _ : state) {
        label->setText("老师正在讲解第" + std::to_string(++i % 50) + "题，请同学们认真听讲并记录要点");
        benchmark::DoNotOptimize(label->sizeThatFits({200, kUnlimited}));
    }
}
BENCHMARK(BM_MeasureChineseText)->Unit(benchmark::kMicrosecond);

// A thousand titled rows, their cells reused by identifier.
struct ThousandRows : TableViewDataSource {
    int numberOfRowsInSection(TableView&, int) override { return 1000; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "Row");
        cell->textLabel()->setText("第" + std::to_string(ip.row + 1) + "课 课程名称 Lesson title");
        cell->detailTextLabel()->setText(std::to_string(ip.row % 120) + "M / 120M");
        return cell;
    }
};

// One frame of scrolling a long list: move the offset, then lay out the rows that came into
// view (cells taken from the reuse queue) and the ones that stayed.
void BM_ScrollThousandRowTable(benchmark::State& state)
{
    lmtest::freshProcess();
    auto window = std::make_shared<Window>();
    auto table = std::make_shared<TableView>(window->bounds());
    auto rows = std::make_shared<ThousandRows>();
    table->setDataSource(rows);
    window->addSubview(table);
    window->layoutIfNeeded();
    const double end = table->maxContentOffset().y;
    double y = 0;
    for (auto _ : state) {
        y = y + 15 > end ? 0 : y + 15;
        table->setContentOffset({0, y});
        window->layoutIfNeeded();
    }
    benchmark::DoNotOptimize(table->visibleCells().size());
}
BENCHMARK(BM_ScrollThousandRowTable)->Unit(benchmark::kMicrosecond);

} // namespace
