// Launch on the demo platform: from a fresh client state to the first drawn frame of the discover
// screen with the featured courses in it, with the time of each step as counters (ms). The discover
// screen asks for its catalogue only when its pull-to-refresh slide (0.3 s) has ended, so that
// wait is a step of its own.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/frame/AppDelegate.h"
#include "demo/DemoPlatform.h"
#include "platform/core/File.h"
#include "platform/core/Json.h"
#include "platform/core/RunLoop.h"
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

// The title of the first featured course of the demo catalogue.
std::string firstFeaturedTitle()
{
    const auto text = core::File::read(lmdemo::DemoPlatform::defaultDataDir() / "index.json");
    const auto data = text ? core::parseJson(*text) : std::nullopt;
    return data ? core::asText(core::at(core::at(core::at(core::at(*data, "data"), "courseInfoList"), 0), "courseTitle")) : "";
}

void BM_LaunchToFilledDiscover(benchmark::State& state)
{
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
    double fresh = 0, launch = 0, slide = 0, catalogue = 0, draw = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        homes.push_back(lmtest::freshProcess());
        demo.server().attachClient();
        const auto t1 = Clock::now();
        auto app = std::make_shared<AppDelegate>();
        ui::Application::shared().launch(app);
        const auto t2 = Clock::now();
        auto& loop = core::RunLoop::main();
        auto asked = [&] { return !demo.server().requests("course", "/course/app/index.json").empty(); };
        const bool requested = loop.runUntil(asked, 10);
        const auto t3 = Clock::now();
        lmtest::UIDriver ui(app->window());
        const bool filled = requested && loop.runUntil([&] { return ui.findText(featured) != nullptr; }, 10);
        const auto t4 = Clock::now();
        auto frame = app->window()->snapshot();
        const auto t5 = Clock::now();
        benchmark::DoNotOptimize(frame);
        if (!filled || !frame) {
            state.SkipWithError("the discover screen did not fill");
            break;
        }
        demo.server().clearRequests();
        fresh += millis(t0, t1);
        launch += millis(t1, t2);
        slide += millis(t2, t3);
        catalogue += millis(t3, t4);
        draw += millis(t4, t5);
    }
    const auto average = benchmark::Counter::kAvgIterations;
    state.counters["fresh_state_ms"] = benchmark::Counter(fresh, average);
    state.counters["did_finish_launching_ms"] = benchmark::Counter(launch, average);
    state.counters["refresh_slide_ms"] = benchmark::Counter(slide, average);
    state.counters["catalogue_to_rows_ms"] = benchmark::Counter(catalogue, average);
    state.counters["first_frame_ms"] = benchmark::Counter(draw, average);
    lmtest::freshProcess();
    std::error_code ignored;
    for (const auto& old : homes)
        std::filesystem::remove_all(old, ignored);
}
BENCHMARK(BM_LaunchToFilledDiscover)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
