// Memory over a person's tour, in a window on a virtual X server: a fresh client signed in and idle
// on discover, then rounds of discover, a course detail, the class the demo teaches now (a minute
// of it), a replay of a recorded lesson, a lesson's download with the download centre and its
// replay from the file, web pages (a campaign, a topic, the sign-up page), a free course's sign-up
// form sent, a recharge bought, the message centre, and back.
// Memory that stays flat reads the same after the tenth round as after the first, and idle on
// discover after the tour close to where it started.
// Counters: the resident size idle at the start, in the first class, after each round, at the end,
// idle on discover after the tour, the peak, and the spread of the rounds (highest less lowest, as
// a share of the first). Each round also prints the resident size in parts (anonymous, the font
// files, the rest) and the heap in use and held, so what grows shows.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/Classes/Courses/LMDownloadOperation.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "app/commerce/LMAccountManager.h"
#include "app/commerce/LMSubmitBtnCellItem.h"
#include "app/kit/WNavigator.h"
#include "bench/support/DemoClient.h"
#include "bench/support/ProcessStats.h"
#include "bench/support/Smoke.h"
#include "bench/support/VirtualX.h"
#include "testing/UIDriver.h"

namespace {

// Opens a route and lets it play or idle for that long, as a person looking at it would.
bool visit(const std::string& address, double seconds)
{
    if (!WNavigator::navigator()->open(address, {}, false))
        return false;
    lmbench::settle();
    lmbench::runFor(seconds);
    return true;
}

// The detail of a recorded course, its first chapter unfolded, then its first lesson's replay.
bool replay(lmbench::SignedInClient& client, double seconds)
{
    if (!visit("lm://courseDetail?courseId=1029", 0.2))
        return false;
    lmtest::UIDriver ui(client.app->window());
    if (!ui.tapText("五十音图"))
        return false;
    lmbench::settle();
    if (!ui.tapText("平假名"))
        return false;
    lmbench::settle();
    lmbench::runFor(seconds);
    return true;
}

// A lesson downloaded while the download centre shows it, then played from its file; removed
// after, so each round fetches it.
bool download(lmbench::SignedInClient& client, double replaySeconds)
{
    const auto& records = client.demo.lessonRecords();
    if (records.empty())
        return false;
    auto manager = LMDownloadManager::sharedInstance();
    auto operation = manager->addOperationWithRecordInfo(WObject::create<LMRecordModel>(records[0]), "tour", "tour");
    if (!operation || !visit("lm://download_center", 0))
        return false;
    auto& loop = core::RunLoop::main();
    loop.runUntil([&] { return manager->hasDownloaded(operation->fileName()); }, 30);
    bool done = manager->hasDownloaded(operation->fileName());
    lmbench::settle();
    if (done) {
        lmbench::closeAll(*client.app);
        done = nullptr != WNavigator::navigator()->open("lm://local_player", {{"path", manager->targetPathWith(operation->fileName())}, {"title", "tour"}},
                                             false);
        lmbench::settle();
        lmbench::runFor(replaySeconds);
        lmbench::closeAll(*client.app);
        lmbench::settle();
    }
    manager->deleteOperation(operation);
    lmbench::settle();
    return done;
}

// Pages the banners, topics and the sign-in screen open, with their styles and pictures.
bool webPages(lmbench::SignedInClient& client)
{
    for (const char* page : {"http%3A%2F%2Fcourse.example.test%2Factivity%2Fseason.html",
                             "http%3A%2F%2Fcourse.example.test%2Ftopic%2Fspecial.html",
                             "https%3A%2F%2Fpassport.example.test%2Freg%2FregClient.jsp"}) {
        if (!visit(std::string("lm://webview?url=") + page + "&title=Demo", 1))
            return false;
        lmbench::closeAll(*client.app);
    }
    return true;
}

// A free course's sign-up form, sent with its button as a person sends it (signed up already after
// the first round: the platform's answer then is a refusal, shown the same way).
bool signUp(lmbench::SignedInClient& client)
{
    if (!visit("lm://freeSubmit?courseId=1026", 0))
        return false;
    lmtest::UIDriver ui(client.app->window());
    auto submit = ui.find<LMSubmitBtnCell>();
    if (!submit || !ui.tap(submit->submitBtn()))
        return false;
    lmbench::settle();
    lmbench::runFor(0.5);
    return true;
}

// The first coin package bought on the recharge screen, until the balance shows it.
bool recharge(lmbench::SignedInClient& client)
{
    if (!visit("lm://recharge", 0))
        return false;
    auto account = LMAccountManager::sharedInstance();
    const int before = account->coin();
    lmtest::UIDriver ui(client.app->window());
    if (!ui.tapRow(1, 0))
        return false;
    core::RunLoop::main().runUntil([&] { return account->coin() != before; }, 15);
    lmbench::settle();
    return account->coin() != before;
}

void printRound(const char* when)
{
    const auto parts = lmbench::residentParts();
    std::printf("tour %s rss=%.1fMB anonymous=%.1fMB fonts=%.1fMB (%d mappings) other=%.1fMB heap used=%.1fMB held=%.1fMB threads=%d\n", when,
                lmbench::residentMB(), parts.anonymousMB, parts.fontsMB, parts.fontMappings, parts.otherMB, lmbench::heapInUseMB(),
                lmbench::heapHeldMB(), lmbench::threadCount());
    std::fflush(stdout);
}

void BM_TenRoundTour(benchmark::State& state)
{
    if (const auto& failure = lmbench::startVirtualX(); !failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const int rounds = lmbench::full(10, 1);
    const double classSeconds = lmbench::full(60.0, 1.0), replaySeconds = lmbench::full(5.0, 0.5);
    for (auto _ : state) {
        lmbench::SignedInClient client;
        auto display = lmbench::signedInWindow(state, client);
        if (!display)
            break;
        const auto live = client.teachingRoute();
        if (!live) {
            state.SkipWithError("the demo teaches no class now");
            break;
        }
        lmbench::settle();
        lmbench::runFor(lmbench::full(5.0, 0.5));
        lmbench::resetPeak();
        const double startMB = lmbench::residentMB();
        state.counters["rss_start_MB"] = startMB;
        printRound("start");
        std::vector<double> after;
        std::string failed;
        for (int round = 1; round <= rounds && failed.empty(); ++round) {
            lmbench::closeAll(*client.app);
            lmbench::settle();
            if (!visit("lm://courseDetail?courseId=1025", 1))
                failed = "the course detail did not open";
            lmbench::closeAll(*client.app);
            if (failed.empty() && !visit(*live, classSeconds))
                failed = "the live class did not open";
            if (round == 1)
                state.counters["rss_class_MB"] = lmbench::residentMB();
            lmbench::closeAll(*client.app);
            lmbench::settle();
            if (failed.empty() && !replay(client, replaySeconds))
                failed = "the replay did not open";
            lmbench::closeAll(*client.app);
            lmbench::settle();
            if (failed.empty() && !download(client, replaySeconds))
                failed = "the lesson did not download";
            lmbench::closeAll(*client.app);
            lmbench::settle();
            if (failed.empty() && !webPages(client))
                failed = "a web page did not open";
            lmbench::settle();
            if (failed.empty() && !signUp(client))
                failed = "the sign-up form did not open";
            lmbench::closeAll(*client.app);
            lmbench::settle();
            if (failed.empty() && !recharge(client))
                failed = "the recharge did not go through";
            lmbench::closeAll(*client.app);
            lmbench::settle();
            if (failed.empty() && !visit("lm://msgCenter", 1))
                failed = "the message centre did not open";
            lmbench::closeAll(*client.app);
            lmbench::settle();
            after.push_back(lmbench::residentMB());
            state.counters["rss_round_" + std::to_string(round) + "_MB"] = after.back();
            printRound(("round " + std::to_string(round)).c_str());
        }
        if (!failed.empty()) {
            state.SkipWithError(failed.c_str());
            break;
        }
        state.counters["rss_end_MB"] = lmbench::residentMB();
        state.counters["rss_peak_MB"] = lmbench::peakResidentMB();
        // Left on discover, as the session ends: long enough for the heap trim owed since the last
        // screens went (at most 30 s away).
        lmbench::runFor(lmbench::full(35.0, 0.5));
        state.counters["rss_idle_after_MB"] = lmbench::residentMB();
        printRound("idle after");
        const auto [low, high] = std::minmax_element(after.begin(), after.end());
        state.counters["rounds_spread_percent"] = 100 * (*high - *low) / after.front();
        lmbench::closeAll(*client.app);
        display.reset();
    }
}
BENCHMARK(BM_TenRoundTour)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
