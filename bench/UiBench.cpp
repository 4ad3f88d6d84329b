// Laying out and drawing a full screen of labelled rows, as a list screen does each frame, and
// what one more line costs a chat list that is already long. Frames are drawn as the display
// window draws them, into a bitmap kept from frame to frame; a snapshot (a screenshot, a blurred
// background) is measured on its own.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/BareRows.h"
#include "bench/support/Smoke.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenFrame.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextSystem.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

constexpr int kRows = 30;

std::string titleText(int i) { return "第" + std::to_string(i + 1) + "课 课程名称 Lesson title"; }
std::string detailText(int n) { return std::to_string(n) + "M / 120M"; }

// The screen's rows drawn bare (see BareRows.h), as buildScreen's rows show them.
lmbench::BareRows bareScreen()
{
    std::vector<lmbench::BareRow> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back({titleText(i), detailText(10 + i)});
    return lmbench::BareRows(Screen::main().size().width, Screen::main().size().height, text::systemFamily(), std::move(rows));
}

// A kept bitmap of the screen's size for the bare drawing, as the frame keeps its own.
class BareFrame {
public:
    explicit BareFrame(const lmbench::BareRows& rows)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rows.pixelWidth(Screen::main().scale()),
                                               rows.pixelHeight(Screen::main().scale())))
    {
    }
    ~BareFrame() { cairo_surface_destroy(m_surface); }
    BareFrame(const BareFrame&) = delete;
    BareFrame& operator=(const BareFrame&) = delete;
    void draw(const lmbench::BareRows& rows) { rows.draw(m_surface, Screen::main().scale()); }

private:
    cairo_surface_t* m_surface;
};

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
        title->setText(titleText(i));
        auto detail = std::make_shared<Label>();
        detail->setFont(Font::systemFont(12));
        detail->setTextColor(Color::hex(0x666666));
        detail->setText(detailText(10 + i));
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

// The screen's frame as the display window draws it: the window's pass, then all of it drawn into
// the kept bitmap.
class Frame {
public:
    Frame()
        : m_frame(int(std::lround(Screen::main().size().width * Screen::main().scale())),
                  int(std::lround(Screen::main().size().height * Screen::main().scale())), Screen::main().scale())
    {
    }
    void draw(const std::shared_ptr<Window>& window)
    {
        window->updateIfNeeded();
        benchmark::DoNotOptimize(m_frame.draw({window}, std::nullopt));
        benchmark::DoNotOptimize(m_frame.pixels().data());
    }

private:
    ScreenFrame m_frame;
};

// Holds the calling thread to the processor it runs on while alive: figures of one core.
class OneCore {
public:
    OneCore()
    {
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(std::max(0, sched_getcpu()), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCore() { sched_setaffinity(0, sizeof m_saved, &m_saved); }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    cpu_set_t m_saved;
};

// A new screen each frame: views, text layouts and the drawing all from scratch, on one core; the
// median of the repetitions is the figure. The bare drawing makes its text layouts anew too.
void BM_BuildLayoutAndDrawScreen(benchmark::State& state)
{
    lmtest::freshProcess();
    OneCore core;
    Frame frame;
    auto bareRows = bareScreen();
    BareFrame bareFrame(bareRows);
    lmbench::BareRatio ratio;
    for (auto _ : state) {
        ratio.ours([&] { frame.draw(buildScreen()); });
        state.PauseTiming();
        ratio.bare([&] { bareFrame.draw(bareScreen()); });
        state.ResumeTiming();
    }
    ratio.report(state);
}
BENCHMARK(BM_BuildLayoutAndDrawScreen)->Unit(benchmark::kMillisecond)->Repetitions(lmbench::full(9, 1))->ReportAggregatesOnly(true);

// The same screen laid out again with new texts and redrawn: the steady per-frame cost.
void BM_RelayoutAndRedrawScreen(benchmark::State& state)
{
    lmtest::freshProcess();
    auto window = buildScreen();
    Frame frame;
    frame.draw(window);
    auto bareRows = bareScreen();
    BareFrame bareFrame(bareRows);
    bareFrame.draw(bareRows);
    lmbench::BareRatio ratio;
    int count = 0;
    for (auto _ : state) {
        ++count;
        ratio.ours([&] {
            for (auto& row : window->subviews()) {
                auto detail = std::static_pointer_cast<Label>(row->subviews()[2]);
                detail->setText(detailText(count % 100));
            }
            frame.draw(window);
        });
        state.PauseTiming();
        ratio.bare([&] {
            for (size_t i = 0; i < kRows; ++i)
                bareRows.setDetail(i, detailText(count % 100));
            bareFrame.draw(bareRows);
        });
        state.ResumeTiming();
    }
    ratio.report(state);
}
BENCHMARK(BM_RelayoutAndRedrawScreen)->Unit(benchmark::kMillisecond);

// A snapshot of the drawn screen, as a screenshot or a blurred background takes one: a new image
// each time, the last one let go first.
void BM_SnapshotScreen(benchmark::State& state)
{
    lmtest::freshProcess();
    OneCore core;
    auto window = buildScreen();
    window->layoutIfNeeded();
    const double scale = state.range(0) == 0 ? 0 : 0.5;
    auto bareRows = bareScreen();
    // The bare drawing keeps its bitmap, as our images take theirs from a pool: the figure is the
    // drawing's, not the allocator's.
    const double bareScale = scale > 0 ? scale : Screen::main().scale();
    cairo_surface_t* bareSurface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bareRows.pixelWidth(bareScale), bareRows.pixelHeight(bareScale));
    lmbench::BareRatio ratio;
    for (auto _ : state) {
        ratio.ours([&] { benchmark::DoNotOptimize(window->snapshot(scale)); });
        state.PauseTiming();
        ratio.bare([&] { bareRows.draw(bareSurface, bareScale); });
        state.ResumeTiming();
    }
    cairo_surface_destroy(bareSurface);
    ratio.report(state);
}
BENCHMARK(BM_SnapshotScreen)->ArgName("half_scale")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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

// A class's chat list: lines of several lengths in wrapping rows, each line's height measured
// once when it arrives and kept with it (as the list's items keep theirs).
struct ChatList : TableViewDataSource, TableViewDelegate {
    std::vector<std::string> lines;
    std::vector<double> heights;
    std::shared_ptr<Label> measure = std::make_shared<Label>();

    ChatList()
    {
        measure->setFont(Font::systemFont(14));
        measure->setNumberOfLines(0);
    }
    void add(int i)
    {
        std::string text = "同学" + std::to_string(i % 97) + "：老师好";
        for (int k = 0; k < i % 4; ++k)
            text += "，请问第" + std::to_string(k + 1) + "题的思路是什么";
        measure->setText(text);
        lines.push_back(std::move(text));
        heights.push_back(std::ceil(measure->sizeThatFits({345, kUnlimited}).height) + 16);
    }
    int numberOfRowsInSection(TableView&, int) override { return int(lines.size()); }
    double heightForRowAtIndexPath(TableView&, const IndexPath& ip) override { return heights[size_t(ip.row)]; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Chat");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Chat");
            cell->textLabel()->setFont(Font::systemFont(14));
            cell->textLabel()->setNumberOfLines(0);
        }
        cell->textLabel()->setText(lines[size_t(ip.row)]);
        return cell;
    }
};

// The median processor time of one more line in a list that holds `start` lines: the line measured,
// the list told (reloaded, or the row inserted), scrolled to its end, laid out and drawn as a frame.
double medianLineMicros(int start, bool insert, int lines)
{
    auto window = std::make_shared<Window>();
    auto table = std::make_shared<TableView>(window->bounds());
    table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    auto chat = std::make_shared<ChatList>();
    table->setDataSource(chat);
    table->setDelegate(chat);
    window->addSubview(table);
    for (int i = 0; i < start; ++i)
        chat->add(i);
    table->reloadData();
    Frame frame;
    frame.draw(window);
    // Processor time of this thread: the figure of one core, whatever else the machine runs.
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
    };
    std::vector<double> times;
    for (int i = 0; i < lines; ++i) {
        const double t0 = now();
        chat->add(start + i);
        if (insert)
            table->insertRowsAtIndexPaths({{0, int(chat->lines.size()) - 1}}, TableViewRowAnimation::None);
        else
            table->reloadData();
        table->layoutIfNeeded();
        table->setContentOffset({0, std::max(0.0, table->contentSize().height - table->bounds().height())});
        frame.draw(window);
        times.push_back(now() - t0);
    }
    std::nth_element(times.begin(), times.begin() + long(times.size() / 2), times.end());
    return times[times.size() / 2];
}

// One more chat line with 10 lines in the list and with 10,000, in one run: the cost of a line must
// not grow with the class's length. range(0): 0 the list reloads for each line (as the class's
// list does), 1 it inserts the new row.
void BM_ChatLineAfterTenAndTenThousand(benchmark::State& state)
{
    lmtest::freshProcess();
    OneCore core;
    const bool insert = state.range(0) != 0;
    const int lines = lmbench::full(200, 5), many = lmbench::full(10'000, 1'000);
    for (auto _ : state) {
        const double few = medianLineMicros(10, insert, lines);
        const double after = medianLineMicros(many, insert, lines);
        state.counters["line_us_after_10"] = few;
        state.counters["line_us_after_10000"] = after;
        state.counters["ratio"] = after / few;
    }
}
BENCHMARK(BM_ChatLineAfterTenAndTenThousand)->ArgName("insert")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
