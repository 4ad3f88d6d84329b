// The client in a window on a virtual X server, left alone: processor use (the whole process and
// the main thread, in % of one core), the main thread's wake-ups and the frames drawn per second
// over a spell, on the guide of a first launch (nothing moves) and on the discover tab (its banner
// turns every 4.5 s); and what the process holds once the window shows its first screen.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/Classes/Settings/LMAppVersion.h"
#include "app/DemoServices.h"
#include "app/frame/AppDelegate.h"
#include "bench/support/ProcessStats.h"
#include "bench/support/Smoke.h"
#include "bench/support/VirtualX.h"
#include "demo/DemoPlatform.h"
#include "platform/core/File.h"
#include "platform/core/Json.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/sdl/DisplayWindow.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace {

// Runs the main loop as the program does, for that many seconds.
void runFor(double seconds)
{
    auto& loop = core::RunLoop::main();
    auto stop = core::Timer::schedule(seconds, false, [&loop](core::Timer&) { loop.stop(); });
    loop.run();
}

std::string featuredTitle()
{
    const auto text = core::File::read(lmdemo::DemoPlatform::defaultDataDir() / "index.json");
    const auto data = text ? core::parseJson(*text) : std::nullopt;
    return data ? core::asText(core::at(core::at(core::at(core::at(*data, "data"), "courseInfoList"), 0), "courseTitle")) : "";
}

// range(0): 0 the guide of a first launch, 1 the discover tab.
void BM_IdleInWindow(benchmark::State& state)
{
    const bool discover = state.range(0) != 0;
    if (const auto& failure = lmbench::startVirtualX(); !failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const double spell = lmbench::full(30.0, 1.0), settle = lmbench::full(3.0, 0.5);
    for (auto _ : state) {
        lmtest::freshProcess();
        lmbench::resetPeak();
        lmdemo::DemoPlatform demo;
        demo.start();
        useDemoPlatform(demo);
        if (discover)
            core::UserDefaults::standard().setObject(appVersion(),
                                                     "HasShowGuid");
        auto app = std::make_shared<AppDelegate>();
        ui::Application::shared().launch(app);
        auto display = lmbench::openWindow(state);
        if (!display)
            break;
        lmtest::UIDriver ui(app->window());
        const std::string shown = discover ? featuredTitle() : "立即体验";
        if (!core::RunLoop::main().runUntil([&] { return ui.findText(shown) != nullptr; }, 15)) {
            state.SkipWithError("the screen did not show");
            break;
        }
        runFor(settle);
        const double startMB = lmbench::residentMB(), startPeakMB = lmbench::peakResidentMB();
        const int threads = lmbench::threadCount();

        const int frames0 = display->stats().frames;
        const long wakes0 = lmbench::threadWakeups();
        const double cpu0 = lmbench::processCpuSeconds(), main0 = lmbench::threadCpuSeconds();
        runFor(spell);
        const double cpu = lmbench::processCpuSeconds() - cpu0, mainCpu = lmbench::threadCpuSeconds() - main0;
        state.counters["cpu_percent"] = 100 * cpu / spell;
        state.counters["main_thread_cpu_percent"] = 100 * mainCpu / spell;
        state.counters["wakeups_per_s"] = double(lmbench::threadWakeups() - wakes0) / spell;
        state.counters["frames_per_s"] = double(display->stats().frames - frames0) / spell;
        state.counters["start_rss_MB"] = startMB;
        state.counters["start_peak_MB"] = startPeakMB;
        state.counters["threads"] = threads;
        state.counters["software_path"] = display->stats().softwarePath ? 1 : 0;
        display.reset();
    }
    lmtest::freshProcess();
}
BENCHMARK(BM_IdleInWindow)->ArgName("discover")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
