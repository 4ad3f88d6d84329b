// Screens fed a big reply: the course detail with many teachers, discover with many banners (each
// its own picture) and the download centre with many stored downloads, each with 100 and 10,000
// items. A screen should cost what it shows, so the two sizes should cost about the same: compare
// first_screen_ms (opening to the first frame drawn, pictures in), main_cpu_ms (the main thread's
// own work in it), peak_growth_mb (the resident peak over the size before opening), views (in the
// window after the first frame) and pictures (image requests the screen made).
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <benchmark/benchmark.h>

#include "app/Classes/Courses/LMDatabase.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/playback/downloads/LMDownloadCenterItem.h"
#include "bench/support/DemoClient.h"
#include "bench/support/ProcessStats.h"
#include "bench/support/Smoke.h"
#include "app/kit/WNavigator.h"
#include "platform/core/NotificationCenter.h"
#include "platform/db/DatabaseQueue.h"

namespace {

using Clock = std::chrono::steady_clock;

size_t countViews(const ui::View& view)
{
    size_t n = 1;
    for (const auto& sub : view.subviews())
        n += countViews(*sub);
    return n;
}

// The client launched on the demo platform, whose course host also answers what a case puts in
// place: a detail or catalogue reply, and pictures under /big/ counted as they are asked for.
class BigReplyClient {
public:
    lmdemo::DemoPlatform demo;
    std::shared_ptr<AppDelegate> app;
    std::atomic<int> pictures = 0;

    BigReplyClient() { demo.start(); }
    ~BigReplyClient()
    {
        close();
        lmtest::freshProcess();
    }

    // A fresh client; prepare runs first, on the fresh state (stored downloads).
    void launch(const std::function<void()>& prepare = {})
    {
        close();
        lmtest::freshProcess();
        demo.server().attachClient();
        useDemoPlatform(demo);
        core::UserDefaults::standard().setObject(appVersion(), "HasShowGuid");
        if (prepare)
            prepare();
        app = std::make_shared<AppDelegate>();
        ui::Application::shared().launch(app);
        lmbench::settle();
        demo.server().route("GET", "course", "/big/*", [this](const lmdemo::RecordedRequest& request) {
            ++pictures;
            std::string name = request.path.substr(std::string("/big/").size());
            if (name.ends_with(".png"))
                name.resize(name.size() - 4);
            return lmdemo::Reply::text(demo.imageBytes(name), "image/png");
        });
    }

    void close()
    {
        if (!app)
            return;
        lmbench::closeAll(*app);
        lmbench::settle();
        app.reset();
    }

    std::string picture(const std::string& name) { return demo.server().url("course", "/big/" + name + ".png"); }

    // Answers path on the course host with body from now on.
    void answer(const std::string& path, const core::Json& data)
    {
        demo.server().reply("GET", "course", path, lmdemo::Reply::json(core::Json{{"data", data}}));
    }

    // Runs open, then the loop until the screen has settled, and draws a frame.
    bool measure(const std::function<void()>& open)
    {
        pictures = 0;
        lmbench::resetPeak();
        const double before = lmbench::residentMB();
        const double cpu0 = lmbench::threadCpuSeconds();
        const auto t0 = Clock::now();
        open();
        lmbench::settle(60);
        auto frame = app->window()->snapshot();
        const auto t1 = Clock::now();
        const double cpu1 = lmbench::threadCpuSeconds();
        benchmark::DoNotOptimize(frame);
        m_sums["first_screen_ms"] += std::chrono::duration<double, std::milli>(t1 - t0).count();
        m_sums["main_cpu_ms"] += (cpu1 - cpu0) * 1e3;
        m_sums["peak_growth_mb"] += lmbench::peakResidentMB() - before;
        m_sums["views"] += double(countViews(*app->window()));
        m_sums["pictures"] += double(pictures.load());
        return frame != nullptr;
    }

    // The figures of measure(), averaged over the iterations.
    void report(benchmark::State& state) const
    {
        for (const auto& [name, sum] : m_sums)
            state.counters[name] = benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
    }

private:
    std::map<std::string, double> m_sums;
};

// A detail reply of a demo course whose teachers are many, each with a picture of its own.
void BM_CourseDetailTeachers(benchmark::State& state)
{
    BigReplyClient client;
    client.launch();
    core::Json data = client.demo.courses().detail("1024", false);
    core::Json teachers = core::Json::array();
    for (int64_t i = 0; i < state.range(0); ++i)
        teachers.push_back({{"name", "老师" + std::to_string(i)},
                            {"imgUrl", client.picture("avatar-t" + std::to_string(i))},
                            {"teacherId", std::to_string(i)},
                            {"description", "讲师"}});
    data["teacherList"] = std::move(teachers);
    client.answer("/course/app/detail.json", data);
    for (auto _ : state) {
        const bool drawn = client.measure([] { URLAction::openWithQuery("lm://courseDetail", {{"courseId", "1024"}}, false); });
        state.PauseTiming();
        lmbench::closeAll(*client.app);
        lmbench::settle();
        state.ResumeTiming();
        if (!drawn) {
            state.SkipWithError("the course detail was not drawn");
            break;
        }
    }
    client.report(state);
}
BENCHMARK(BM_CourseDetailTeachers)->Arg(lmbench::full(100, 10))->Arg(lmbench::full(10000, 300))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(lmbench::full(5, 1));

// The discover catalogue with that many banners, each with a picture of its own, loaded again as
// a sign-in or a pull would.
void BM_DiscoverBanners(benchmark::State& state)
{
    BigReplyClient client;
    client.launch();
    core::Json data = client.demo.courses().catalogue(false);
    core::Json banners = core::Json::array();
    for (int64_t i = 0; i < state.range(0); ++i)
        banners.push_back({{"image", client.picture("banner-b" + std::to_string(i))}, {"url", ""}, {"courseId", "1024"}, {"type", "1"}});
    data["bannerList"] = std::move(banners);
    client.answer("/course/app/index.json", data);
    for (auto _ : state) {
        if (!client.measure([] { core::NotificationCenter::defaultCenter().post("updateDiscover"); })) {
            state.SkipWithError("discover was not drawn");
            break;
        }
    }
    client.report(state);
}
BENCHMARK(BM_DiscoverBanners)->Arg(lmbench::full(100, 10))->Arg(lmbench::full(10000, 300))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(lmbench::full(5, 1));

// That many downloads stored by an earlier run, every other one unfinished, and the download centre
// opened on them. launch_ms is the client's launch, in which the download manager reads them.
void BM_DownloadCentreRows(benchmark::State& state)
{
    BigReplyClient client;
    const int64_t rows = state.range(0);
    double launch = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // From when the rows are stored: the launch also sets up a fresh process and fills them.
        Clock::time_point t0;
        client.launch([&] {
            auto opened = LMDatabase::open();
            if (!opened)
                return;
            opened.value()->inDatabase([&](db::Database& db) {
                db.execute("create table DownloadOperationList (name text, downloadUrl text, downloadedBytes bigint, totalBytes bigint, "
                           "title text, subtitle text, completed integer, courseId integer, lessonId text, expireTime bigint, "
                           "lastModified bigint, md5 text, size bigint)");
                db.execute("begin");
                for (int64_t i = 0; i < rows; ++i) {
                    const std::string name = "lesson-" + std::to_string(i) + ".mp4";
                    const bool done = i % 2 == 0;
                    const int64_t bytes = (i % 50 + 1) * kLMDownloadMB;
                    db.execute("insert into DownloadOperationList values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                               {name, client.demo.server().url("cdn", "/files/" + name), done ? bytes : bytes / 3, bytes,
                                "第" + std::to_string(i + 1) + "讲 课时", "雅思7分冲刺精品班", int64_t(done), int64_t(1024),
                                std::to_string(102400 + i), int64_t(0), int64_t(0), std::string(), bytes});
                }
                db.execute("commit");
            });
            t0 = Clock::now();
        });
        launch += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        state.ResumeTiming();
        if (!client.measure([] { URLAction::openWithQuery("lm://download_center", {}, false); })) {
            state.SkipWithError("the download centre was not drawn");
            break;
        }
    }
    client.report(state);
    state.counters["launch_ms"] = benchmark::Counter(launch, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DownloadCentreRows)->Arg(lmbench::full(100, 10))->Arg(lmbench::full(10000, 300))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(lmbench::full(3, 1));

} // namespace
