// The display window on a virtual X server over a screen of the platform's own views, left to run
// for a spell: processor use (% of one core), the main thread's wake-ups and the frames per second,
// for a screen where nothing moves, one whose banner turns every 4.5 s (a paging scroll view), and
// one with a picture that changes 25 times a second (as a playing video does).
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/ProcessStats.h"
#include "bench/support/Smoke.h"
#include "bench/support/VirtualX.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/sdl/DisplayWindow.h"
#include "testing/Fresh.h"

using namespace ui;

namespace {

// A picture's stand-in: one colour, changed through setNeedsDisplay only.
class Picture : public View {
public:
    using View::View;
    void next()
    {
        m_shade = (m_shade + 1) % 200;
        setNeedsDisplay();
    }
    void drawRect(GraphicsContext& ctx, const Rect& rect) override
    {
        ctx.setFillColor(Color::gray(double(m_shade) / 255));
        ctx.fillRect(rect);
    }

private:
    int m_shade = 0;
};

void runFor(double seconds)
{
    auto& loop = core::RunLoop::main();
    auto stop = core::Timer::schedule(seconds, false, [&loop](core::Timer&) { loop.stop(); });
    loop.run();
}

// range(0): 0 nothing moves, 1 a banner turns every 4.5 s, 2 a picture changes 25 times a second.
void BM_DisplayIdle(benchmark::State& state)
{
    if (const auto& failure = lmbench::startVirtualX(); !failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const int kind = int(state.range(0));
    const double spell = lmbench::full(20.0, 1.0);
    for (auto _ : state) {
        lmtest::freshProcess();
        auto window = std::make_shared<Window>();
        window->setBackgroundColor(Color::white());
        for (int i = 0; i < 20; ++i) {
            auto label = std::make_shared<Label>(Rect{15, 200 + i * 22.0, 345, 20});
            label->setText("第" + std::to_string(i + 1) + "课 课程名称 Lesson title");
            window->addSubview(label);
        }
        auto banner = std::make_shared<ScrollView>(Rect{0, 20, 375, 160});
        banner->setContentSize({375 * 4, 160});
        banner->setPagingEnabled(true);
        for (int p = 0; p < 4; ++p) {
            auto page = std::make_shared<View>(Rect{375.0 * p, 0, 375, 160});
            page->setBackgroundColor(Color::hex(0x09BC64 + p * 0x202020));
            banner->addSubview(page);
        }
        window->addSubview(banner);
        auto picture = std::make_shared<Picture>(Rect{40, 660, 200, 0});
        if (kind == 2)
            picture->setFrame({0, 20, 375, 211});
        window->addSubview(picture);
        window->makeKeyAndVisible();

        DisplayWindow::Options options;
        options.onClose = [] {};
        std::string error;
        auto display = DisplayWindow::open(options, &error);
        if (!display) {
            state.SkipWithError(("no window: " + error).c_str());
            break;
        }
        int page = 0;
        std::shared_ptr<core::Timer> mover;
        if (kind == 1)
            mover = core::Timer::schedule(4.5, true, [&](core::Timer&) {
                page = (page + 1) % 4;
                banner->setContentOffset({375.0 * page, 0}, true);
            });
        if (kind == 2)
            mover = core::Timer::schedule(1.0 / 25, true, [&](core::Timer&) { picture->next(); });
        runFor(lmbench::full(2.0, 0.3));

        const int frames0 = display->stats().frames;
        const long wakes0 = lmbench::threadWakeups();
        const double cpu0 = lmbench::processCpuSeconds();
        runFor(spell);
        state.counters["cpu_percent"] = 100 * (lmbench::processCpuSeconds() - cpu0) / spell;
        state.counters["wakeups_per_s"] = double(lmbench::threadWakeups() - wakes0) / spell;
        state.counters["frames_per_s"] = double(display->stats().frames - frames0) / spell;
        if (mover)
            mover->invalidate();
        display.reset();
    }
    lmtest::freshProcess();
}
BENCHMARK(BM_DisplayIdle)->ArgName("moving")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
