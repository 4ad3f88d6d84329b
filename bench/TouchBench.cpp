// What deciding who takes a touch costs: a tap on a screen of 30 buttons after a pause (a burst's
// first touch) and within a burst (the views under the finger and the screen's recent changes
// looked at), and what the changes a screen makes cost while a burst is open and while none is.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/Smoke.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

constexpr int kRows = 30;

struct Screen30 {
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::vector<std::shared_ptr<Button>> rows;
    int taps = 0;

    Screen30()
    {
        window->makeKeyAndVisible();
        const double height = Screen::main().size().height / kRows;
        for (int i = 0; i < kRows; ++i) {
            // Each row a button in a cell, as a list's rows sit in its content.
            auto cell = std::make_shared<View>(Rect{0, i * height, 375, height});
            auto button = Button::make(ButtonType::Custom);
            button->setFrame({12, 2, 351, height - 4});
            button->addAction(ControlEvent::TouchUpInside, [this](Control&) { ++taps; });
            cell->addSubview(button);
            window->addSubview(cell);
            rows.push_back(button);
        }
        window->updateIfNeeded();
    }
    Point centre(int row) const { return rows[size_t(row % kRows)]->convertPoint(rows[size_t(row % kRows)]->bounds().center(), nullptr); }
    // Every row nudged and back, as a relayout that moves them does.
    void nudge(double dx)
    {
        for (auto& row : rows)
            row->setFrame({12 + dx, 2, 351, row->frame().height()});
    }
};

void advance(core::Seconds dt)
{
    core::RunLoop::main().advance(dt);
}

void BM_TapAfterAPause(benchmark::State& state)
{
    lmtest::freshProcess();
    core::RunLoop::main().useVirtualClock();
    Screen30 screen;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        advance(1);
        state.ResumeTiming();
        screen.window->tap(screen.centre(i++));
    }
    benchmark::DoNotOptimize(screen.taps);
}
BENCHMARK(BM_TapAfterAPause)->Unit(benchmark::kMicrosecond);

// Taps 0.2 s apart on other rows, each after the rows moved (so the views' places and the
// rectangles they left are all looked at).
void BM_TapWithinABurst(benchmark::State& state)
{
    lmtest::freshProcess();
    core::RunLoop::main().useVirtualClock();
    Screen30 screen;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        advance(0.6);
        screen.window->tap(screen.centre(i++));
        screen.nudge(i % 2);
        advance(0.2);
        state.ResumeTiming();
        screen.window->tap(screen.centre(i++));
    }
    benchmark::DoNotOptimize(screen.taps);
}
BENCHMARK(BM_TapWithinABurst)->Unit(benchmark::kMicrosecond);

// Moving the 30 rows while a burst is open (each change noted) and long after the last touch.
void BM_MoveRows(benchmark::State& state)
{
    lmtest::freshProcess();
    core::RunLoop::main().useVirtualClock();
    Screen30 screen;
    const bool inBurst = state.range(0) != 0;
    int i = 0;
    for (auto _ : state) {
        if (inBurst) {
            state.PauseTiming();
            advance(0.6);
            screen.window->tap(screen.centre(0));
            state.ResumeTiming();
        }
        screen.nudge(++i % 2);
    }
}
BENCHMARK(BM_MoveRows)->ArgName("in_burst")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
