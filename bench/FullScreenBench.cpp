// A lesson playing in the classroom screen, in a window on a virtual X server, left alone in
// portrait and in full screen: processor use (the whole process and the main thread, in % of one
// core) and the frames drawn per second, for the class the demo teaches now and for a downloaded
// lesson played back. Full screen is entered as a person does,
// with the bottom bar's toggle; the bars then fade away and the picture alone moves.
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/Classes/Courses/LMFileManager.h"
#include "app/kit/WNavigator.h"
#include "app/playback/player/HitView.h"
#include "app/playback/player/LMPlayerToolBottomBar.h"
#include "bench/support/DemoClient.h"
#include "bench/support/ProcessStats.h"
#include "bench/support/Smoke.h"
#include "bench/support/VirtualX.h"
#include "demo/LessonVideo.h"
#include "platform/media/VideoView.h"
#include "platform/ui/sdl/DisplayWindow.h"
#include "testing/UIDriver.h"

namespace {

// The classroom screen on top of the window's stack, once its picture shows.
bool pictureShows(const std::shared_ptr<ui::Window>& window)
{
    const auto video = lmtest::viewIn<media::VideoView>(window);
    return video && video->window() && video->frameImage() != nullptr;
}

// A downloaded lesson long enough for the spell, where the downloads are kept.
std::string downloadedLesson(double seconds, std::string& error)
{
    const auto file = LMFileManager::sharedInstance()->mp4FileDirectory() / "bench-lesson.mp4";
    std::filesystem::create_directories(file.parent_path());
    return lmdemo::writeLessonVideo(file, "第1课 发音基础", int(seconds) + 1, &error) ? file.string() : std::string();
}

// The bottom bar's toggle, tapped through the window's touch path; a tap on the picture first
// brings the bars back if they faded.
bool enterFullScreen(lmtest::UIDriver& ui, const std::shared_ptr<ui::Window>& window)
{
    const auto bar = lmtest::viewIn<LMPlayerToolBottomBar>(window);
    const auto picture = lmtest::viewIn<HitView>(window);
    if (!bar || !picture)
        return false;
    if (bar->isHidden() || bar->alpha() < 1) {
        ui.tap(picture);
        lmbench::runFor(0.6);
    }
    return ui.tap(bar->fullScreenToggle()) && bar->rotated();
}

// range(0): 0 the class taught now, 1 a downloaded lesson; range(1): 1 in full screen.
void BM_PlayingInWindow(benchmark::State& state)
{
    if (const auto& failure = lmbench::startVirtualX(); !failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const bool replay = state.range(0) != 0, fullScreen = state.range(1) != 0;
    // The bars hide 3 s after the last touch and fade for 0.4 s: the spell starts after.
    const double spell = lmbench::full(20.0, 1.0), settle = lmbench::full(5.0, 0.5);
    for (auto _ : state) {
        lmbench::SignedInClient client;
        auto display = lmbench::signedInWindow(state, client);
        if (!display)
            break;
        const auto window = client.app->window();
        if (replay) {
            std::string error;
            const std::string file = downloadedLesson(spell + settle + 10, error);
            if (file.empty()) {
                state.SkipWithError(("no lesson file: " + error).c_str());
                break;
            }
            URLAction::openWithQuery("lm://local_player", {{"path", file}, {"title", "第1课 发音基础"}, {"courseId", "1025"}, {"lessonId", "1-1"}},
                                     false);
        } else {
            const auto address = client.teachingRoute();
            if (!address || !WNavigator::navigator()->open(*address, {}, false)) {
                state.SkipWithError("the demo teaches no class now");
                break;
            }
        }
        if (!core::RunLoop::main().runUntil([&] { return pictureShows(window); }, 15)) {
            state.SkipWithError("the lesson did not play");
            break;
        }
        lmtest::UIDriver ui(window);
        if (fullScreen && !enterFullScreen(ui, window)) {
            state.SkipWithError("full screen did not come");
            break;
        }
        lmbench::runFor(settle);

        const int frames0 = display->stats().frames;
        const double cpu0 = lmbench::processCpuSeconds(), main0 = lmbench::threadCpuSeconds();
        lmbench::runFor(spell);
        state.counters["cpu_percent"] = 100 * (lmbench::processCpuSeconds() - cpu0) / spell;
        state.counters["main_thread_cpu_percent"] = 100 * (lmbench::threadCpuSeconds() - main0) / spell;
        state.counters["frames_per_s"] = double(display->stats().frames - frames0) / spell;
        lmbench::closeAll(*client.app);
        display.reset();
    }
}
BENCHMARK(BM_PlayingInWindow)
    ->ArgNames({"replay", "full_screen"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
