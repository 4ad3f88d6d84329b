// Launch on the demo platform: from a fresh client state to the first drawn frame of the discover
// screen with the featured courses in it, with the time of each step as counters (ms). The discover
// screen asks for its catalogue only when its pull-to-refresh slide (0.3 s) has ended, so that
// wait is a step of its own, and client_work_ms is the rest: what the client itself spends between
// launch and the filled frame. The first launch of a version opens the guide over the screen; the
// guide arm taps through it (the person's reading time counted apart, as guide_ms).
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#include <benchmark/benchmark.h>

#include "app/Classes/Settings/LMAppVersion.h"
#include "app/DemoServices.h"
#include "app/frame/AppDelegate.h"
#include "demo/DemoPlatform.h"
#include "platform/core/File.h"
#include "platform/core/Json.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "testing/Fresh.h"
#include "testing/UIDriver.h"

namespace {

using Clock = std::chrono::steady_clock;

double millis(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The main thread's own processor time, which leaves out the servers' threads and any sleep.
double threadCpuMillis()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The title of the first featured course of the demo catalogue: the card takes it from the
// course's record.
std::string firstFeaturedTitle()
{
    const auto dir = lmdemo::DemoPlatform::defaultDataDir();
    const auto read = [](const std::filesystem::path& file) {
        const auto text = core::File::read(file);
        return text ? core::parseJson(*text) : std::nullopt;
    };
    const auto index = read(dir / "index.json");
    if (!index)
        return "";
    const std::string id = core::asText(core::at(core::at(core::at(core::at(*index, "data"), "courseInfoList"), 0), "courseId"));
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        return "";
    const auto detail = read(dir / ("detail-" + id + ".json"));
    return detail ? core::asText(core::at(core::at(*detail, "data"), "courseTitle")) : "";
}

constexpr double kRefreshSlideMs = 300;

// range(0): 1 when the guide opens first (a first launch of this version), 0 when it was seen.
void BM_LaunchToFilledDiscover(benchmark::State& state)
{
    const bool guide = state.range(0) != 0;
    // The platform runs beside the client, as lmcourse starts it; its certificates are made once.
    auto home = lmtest::freshProcess();
    lmdemo::DemoPlatform demo;
    demo.start();
    const std::string featured = firstFeaturedTitle();
    if (featured.empty()) {
        state.SkipWithError("no featured course in the demo data");
        return;
    }

    // Homes are removed at the end: a launch's background work may still write to its own.
    std::vector<std::filesystem::path> homes{home};
    double fresh = 0, launch = 0, guideTime = 0, slide = 0, catalogue = 0, draw = 0, cpu = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        homes.push_back(lmtest::freshProcess());
        demo.server().attachClient();
        useDemoPlatform(demo);
        if (!guide)
            core::UserDefaults::standard().setObject(appVersion(),
                                                     "HasShowGuid");
        auto& loop = core::RunLoop::main();
        const auto t1 = Clock::now();
        const double cpu0 = threadCpuMillis();
        auto app = std::make_shared<AppDelegate>();
        ui::Application::shared().launch(app);
        const auto t2 = Clock::now();
        lmtest::UIDriver ui(app->window());
        double cpuGuide = 0;
        auto tg = t2;
        if (guide) {
            // The guide is up once launch returns; the person reads it, then taps its button.
            const double before = threadCpuMillis();
            const bool shown = loop.runUntil([&] { return ui.findText("立即体验") != nullptr; }, 10);
            tg = Clock::now();
            cpuGuide = threadCpuMillis() - before;
            if (!shown || !ui.tapText("立即体验")) {
                state.SkipWithError("the guide did not open on the first launch");
                break;
            }
        }
        auto asked = [&] { return !demo.server().requests("course", "/course/app/index.json").empty(); };
        const bool requested = loop.runUntil(asked, 10);
        const auto t3 = Clock::now();
        const bool filled = requested && loop.runUntil([&] { return ui.findText(featured) != nullptr; }, 10);
        const auto t4 = Clock::now();
        auto frame = app->window()->snapshot();
        const auto t5 = Clock::now();
        const double cpu1 = threadCpuMillis();
        benchmark::DoNotOptimize(frame);
        if (!filled || !frame) {
            state.SkipWithError(guide ? "the discover screen did not fill after the guide" : "the discover screen did not fill");
            break;
        }
        demo.server().clearRequests();
        fresh += millis(t0, t1);
        launch += millis(t1, t2);
        guideTime += millis(t2, tg);
        slide += millis(tg, t3);
        catalogue += millis(t3, t4);
        draw += millis(t4, t5);
        cpu += cpu1 - cpu0 - cpuGuide;
    }
    const auto average = benchmark::Counter::kAvgIterations;
    state.counters["fresh_state_ms"] = benchmark::Counter(fresh, average);
    state.counters["did_finish_launching_ms"] = benchmark::Counter(launch, average);
    if (guide)
        state.counters["guide_ms"] = benchmark::Counter(guideTime, average);
    state.counters["refresh_slide_ms"] = benchmark::Counter(slide, average);
    state.counters["catalogue_to_rows_ms"] = benchmark::Counter(catalogue, average);
    state.counters["first_frame_ms"] = benchmark::Counter(draw, average);
    // Launch to the filled frame without the slide's 0.3 s, in real time and on the main thread.
    const double iterations = double(std::max<int64_t>(1, state.iterations()));
    state.counters["client_work_ms"] = (launch + std::max(0.0, slide - kRefreshSlideMs * iterations) + catalogue + draw) / iterations;
    state.counters["main_thread_cpu_ms"] = cpu / iterations;
    lmtest::freshProcess();
    std::error_code ignored;
    for (const auto& old : homes)
        std::filesystem::remove_all(old, ignored);
}
BENCHMARK(BM_LaunchToFilledDiscover)->ArgName("guide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
