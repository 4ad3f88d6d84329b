// The media engine decoding a 30 s 720p H.264 lesson (made here with the ffmpeg command) as fast as
// it can, against `ffmpeg -f null` decoding the same file, in one run; and the peak memory of a
// playing engine.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "bench/support/ProcessStats.h"
#include "bench/support/Smoke.h"
#include "testing/Fresh.h"
#include "testing/MediaFiles.h"

namespace fs = std::filesystem;

namespace {

double secondsSince(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

const fs::path& lessonFile()
{
    static const fs::path path = [] {
        fs::path dir = fs::temp_directory_path() / "lmcourse-media-bench";
        fs::create_directories(dir);
        const int seconds = lmbench::full(30, 2);
        fs::path file = dir / ("lesson-720p-" + std::to_string(seconds) + "s.mp4");
        if (!fs::exists(file))
            lmtest::makeVideo(file, {.seconds = double(seconds), .width = 1280, .height = 720, .fps = 30, .audio = true});
        return file;
    }();
    return path;
}

// Plays the file on a virtual clock moved as fast as the engine decodes: the engine holds its
// clock while pictures are still decoding, so this measures decoding and presenting, with the
// picture due scaled for the view once a loop turn, as a display would take it.
// Answers the seconds taken, or a negative number when playback did not end well.
double playThrough(const fs::path& file, double step)
{
    lmtest::freshProcess();
    core::RunLoop::main().useVirtualClock();
    auto player = std::make_shared<media::MediaPlayer>();
    if (!player->initWithContentURLString(file.string(), media::Options::defaults()))
        return -1;
    player->view()->setFrame({0, 0, 375, 211});
    bool ended = false, failed = false;
    auto watch = core::NotificationCenter::defaultCenter().addObserver(
        media::kPlaybackDidFinishNotification, player.get(), [&](const core::Notification& n) {
            ended = true;
            failed = core::at(n.userInfo, "reason").intValue() != int(media::FinishReason::PlaybackEnded);
        });
    auto start = std::chrono::steady_clock::now();
    player->prepareToPlay();
    player->play();
    while (!ended) {
        core::RunLoop::main().advance(step);
        core::RunLoop::main().runOnce(0);
        player->view()->frameImage(); // the display takes the picture due, once a turn
        // Waiting for pictures: leave the processors to the decoder.
        if (player->loadState() & media::LoadState::Stalled)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (secondsSince(start) > 300)
            return -1;
    }
    double took = secondsSince(start);
    return failed ? -1 : took;
}

double ffmpegNull(const fs::path& file)
{
    auto start = std::chrono::steady_clock::now();
    std::string cmd = "ffmpeg -nostdin -loglevel error -i '" + file.string() + "' -f null -";
    return std::system(cmd.c_str()) == 0 ? secondsSince(start) : -1;
}

void BM_DecodeAgainstFFmpegNull(benchmark::State& state)
{
    const fs::path& file = lessonFile();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        double a = playThrough(file, 1.0);
        double b = ffmpegNull(file);
        if (a < 0 || b < 0) {
            state.SkipWithError("decoding failed");
            return;
        }
        state.SetIterationTime(a);
        ours += a;
        theirs += b;
    }
    state.counters["engine_s"] = ours / double(state.iterations());
    state.counters["ffmpeg_null_s"] = theirs / double(state.iterations());
    state.counters["ratio_to_ffmpeg"] = theirs / ours;
}

// Peak resident memory while an engine plays the whole file, over what the process held before.
void BM_PlayingEngineMemory(benchmark::State& state)
{
    const fs::path& file = lessonFile();
    for (auto _ : state) {
        lmbench::resetPeak();
        const double before = lmbench::residentMB();
        if (playThrough(file, 0.05) < 0) {
            state.SkipWithError("playback failed");
            return;
        }
        state.counters["peak_rss_MB"] = lmbench::peakResidentMB();
        state.counters["engine_peak_MB"] = lmbench::peakResidentMB() - before;
    }
}

} // namespace

BENCHMARK(BM_PlayingEngineMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecodeAgainstFFmpegNull)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(lmbench::full(3, 1));
