// Soaks: the client left running for a long spell (LM_SOAK_SECONDS, 30 minutes unless set), with a
// line every report interval giving the time, the resident memory and the threads by name, so what
// grows shows. The tour opens every route of the route maps in turn, signed in, drawing each screen
// as the window would; the live class sits in the demo's class, in a window on a virtual X server,
// as its lesson plays and its chat and notices come in (with its processor use and frames).
// Counters: memory after the first round and at the end, the growth between them, threads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/kit/WNavigator.h"
#include "bench/support/DemoClient.h"
#include "bench/support/ProcessStats.h"
#include "bench/support/Smoke.h"
#include "bench/support/VirtualX.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Window.h"
#include "platform/ui/sdl/DisplayWindow.h"
#include "testing/DemoRoutes.h"

namespace {

using Clock = std::chrono::steady_clock;

double soakSeconds()
{
    if (lmbench::smoke())
        return 3;
    const char* set = std::getenv("LM_SOAK_SECONDS");
    return set && std::atof(set) > 0 ? std::atof(set) : 1800;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One line: time, memory, processor use since the last line, threads by name.
class Reporter {
public:
    explicit Reporter(std::string name) : m_name(std::move(name)) {}

    void maybeReport(double interval)
    {
        if (secondsSince(m_last) >= interval)
            report();
    }
    void report()
    {
        const double cpu = lmbench::processCpuSeconds(), wall = secondsSince(m_last);
        std::string threads;
        int total = 0;
        for (const auto& [name, count] : lmbench::threadsByName()) {
            threads += " " + name + ":" + std::to_string(count);
            total += count;
        }
        std::printf("%s t=%.0fs rss=%.1fMB heap=%.1fMB cpu=%.1f%% threads=%d%s\n", m_name.c_str(), secondsSince(m_start),
                    lmbench::residentMB(), lmbench::heapInUseMB(), wall > 0 ? 100 * (cpu - m_cpu) / wall : 0.0, total, threads.c_str());
        std::fflush(stdout);
        m_last = Clock::now();
        m_cpu = cpu;
    }

private:
    std::string m_name;
    Clock::time_point m_start = Clock::now(), m_last = Clock::now();
    double m_cpu = lmbench::processCpuSeconds();
};

void finish(benchmark::State& state, double firstRoundMB, double peakMB)
{
    const double endMB = lmbench::residentMB();
    state.counters["rss_after_first_round_MB"] = firstRoundMB;
    state.counters["rss_end_MB"] = endMB;
    state.counters["rss_peak_MB"] = peakMB;
    state.counters["rss_growth_percent"] = firstRoundMB > 0 ? 100 * (endMB - firstRoundMB) / firstRoundMB : 0;
    state.counters["threads_end"] = lmbench::threadCount();
}

void BM_TourOfEveryRoute(benchmark::State& state)
{
    const double duration = soakSeconds(), interval = lmbench::full(60.0, 1.0);
    for (auto _ : state) {
        lmbench::SignedInClient client;
        if (!client.ready) {
            state.SkipWithError("the demo learner could not sign in");
            break;
        }
        auto routes = lmtest::demoRoutes(client.demo);
        routes.resize(std::min(routes.size(), lmbench::full<size_t>(routes.size(), 4)));
        Reporter reporter("tour");
        const auto start = Clock::now();
        double firstRoundMB = 0, peakMB = 0;
        int rounds = 0, screens = 0;
        while (rounds == 0 || secondsSince(start) < duration) {
            for (const auto& route : routes) {
                WNavigator::navigator()->open(route.address, {}, false);
                lmbench::settle();
                // What the window draws of the screen.
                benchmark::DoNotOptimize(client.app->window()->snapshot());
                lmbench::closeAll(*client.app);
                lmbench::settle();
                ++screens;
                reporter.maybeReport(interval);
                peakMB = std::max(peakMB, lmbench::residentMB());
                if (rounds > 0 && secondsSince(start) >= duration)
                    break;
            }
            if (++rounds == 1)
                firstRoundMB = lmbench::residentMB();
        }
        reporter.report();
        state.counters["rounds"] = rounds;
        state.counters["screens"] = screens;
        finish(state, firstRoundMB, peakMB);
    }
}
BENCHMARK(BM_TourOfEveryRoute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// In a window, as a person follows the class: the lesson plays, chat lines and notices come in.
void BM_LiveClass(benchmark::State& state)
{
    if (const auto& failure = lmbench::startVirtualX(); !failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const double duration = soakSeconds(), interval = lmbench::full(60.0, 1.0);
    for (auto _ : state) {
        lmbench::SignedInClient client;
        auto display = lmbench::signedInWindow(state, client);
        if (!display)
            break;
        // The class the demo teaches now, so its lesson plays live and its lines come in.
        const auto address = client.teachingRoute();
        if (!address) {
            state.SkipWithError("the demo teaches no class now");
            break;
        }
        if (!WNavigator::navigator()->open(*address, {}, false)) {
            state.SkipWithError("the live class did not open");
            break;
        }
        Reporter reporter("live");
        auto& loop = core::RunLoop::main();
        const auto start = Clock::now();
        double firstMB = 0, peakMB = 0;
        const double cpu0 = lmbench::processCpuSeconds(), main0 = lmbench::threadCpuSeconds();
        const int frames0 = display->stats().frames;
        auto sample = core::Timer::schedule(1, true, [&](core::Timer&) {
            if (firstMB == 0 && secondsSince(start) >= std::min(duration / 10, 60.0))
                firstMB = lmbench::residentMB();
            peakMB = std::max(peakMB, lmbench::residentMB());
            reporter.maybeReport(interval);
            if (secondsSince(start) >= duration)
                loop.stop();
        });
        loop.run();
        sample->invalidate();
        reporter.report();
        const double wall = secondsSince(start);
        state.counters["cpu_percent"] = 100 * (lmbench::processCpuSeconds() - cpu0) / wall;
        state.counters["main_thread_cpu_percent"] = 100 * (lmbench::threadCpuSeconds() - main0) / wall;
        state.counters["frames_per_s"] = double(display->stats().frames - frames0) / wall;
        finish(state, firstMB, peakMB);
        lmbench::closeAll(*client.app);
        display.reset();
    }
}
BENCHMARK(BM_LiveClass)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
