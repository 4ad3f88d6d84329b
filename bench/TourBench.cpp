// Memory over a person's tour, in a window on a virtual X server: a fresh client signed in and idle
// on discover, then rounds of discover, a course detail, the class the demo teaches now (a minute
// of it), a replay of a recorded lesson, a lesson's download with the download centre and its
// replay from the file, web pages (a campaign, a topic, the sign-up page), a free course's sign-up
// form sent, a recharge bought, the message centre, and back.
// Memory that stays flat reads the same after the tenth round as after the first, and idle on
// discover after the tour close to where it started.
// The first ten minutes of a person's hour (BM_FirstTenMinutes) go the other way: a first launch,
// signed out, through the guide, the banners' pages, the zones, the course details, the teacher
// pages (the detail's and the site's), 在线咨询 and the message centre, with flicks on every list
// and a long text typed; after each part and each round it prints the memory by owner (image
// cache, web documents, text layouts, surface pools, each heap arena, fonts and their mappings,
// libraries), so what stays once its screens are gone shows.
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

#include "app/Classes/Courses/LMCourseDetailTeacherButton.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/Classes/Courses/LMDownloadOperation.h"
#include "app/Classes/Courses/LMRecordModel.h"
#include "app/Classes/Settings/LMContact.h"
#include "app/commerce/LMAccountManager.h"
#include "app/commerce/LMSubmitBtnCellItem.h"
#include "app/kit/WNavigator.h"
#include "bench/support/DemoClient.h"
#include "bench/support/ProcessStats.h"
#include "bench/support/Smoke.h"
#include "bench/support/VirtualX.h"
#include "platform/net/Url.h"
#include "platform/ui/MemoryOwners.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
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

// Memory by owner: what the drawing layer holds, each heap arena, the fonts and the libraries
// (the largest few and all of them together).
void printOwners(const char* when)
{
    const auto o = ui::memoryOwners();
    constexpr double MB = 1024 * 1024;
    std::printf("owners %s: rss=%.1fMB images=%.1fMB (%zu) web documents=%zu (pictures %.1fMB) text layouts=%zu (%.1fMB of text) "
                "pools kept=%.1fMB lent=%.1fMB\n",
                when, lmbench::residentMB(), double(o.imageCacheBytes) / MB, o.imageCacheCount, o.webDocuments,
                double(o.webDocumentImageBytes) / MB, o.textLayouts, double(o.textLayoutBytes) / MB, double(o.poolKeptBytes) / MB,
                double(o.poolLentBytes) / MB);
    std::printf("  heap in use=%.1fMB;", lmbench::heapInUseMB());
    for (const auto& arena : lmbench::heapArenas())
        if (arena.number < 0)
            std::printf(" mapped blocks %.1fMB", arena.heldMB);
        else
            std::printf(" arena %d held %.1fMB free %.1fMB;", arena.number, arena.heldMB, arena.freeMB);
    double fonts = 0, libraries = 0;
    int libraryCount = 0;
    std::string largest;
    for (const auto& [file, mb] : lmbench::residentByFile()) {
        if (file.find("/fonts/") != std::string::npos) {
            fonts += mb;
        } else if (file.find(".so") != std::string::npos) {
            libraries += mb;
            if (++libraryCount <= 6)
                largest += " " + file.substr(file.rfind('/') + 1) + "=" + std::to_string(int(mb * 10 + 0.5) / 10.0).substr(0, 4);
        }
    }
    std::printf("\n  fonts=%.1fMB (%d mappings) libraries=%.1fMB (%d):%s\n", fonts, lmbench::residentParts().fontMappings, libraries,
                libraryCount, largest.c_str());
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
            if (round == 1 || round == rounds)
                printOwners(("round " + std::to_string(round)).c_str());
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
        printOwners("idle after");
        const auto [low, high] = std::minmax_element(after.begin(), after.end());
        state.counters["rounds_spread_percent"] = 100 * (*high - *low) / after.front();
        lmbench::closeAll(*client.app);
        display.reset();
    }
}
BENCHMARK(BM_TenRoundTour)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A flick up the list and one back down, each let to run out.
void flick(lmtest::UIDriver& ui, const std::shared_ptr<ui::ScrollView>& list)
{
    if (!list)
        return;
    for (double dy : {-500.0, 500.0}) {
        ui.pan(list, {0, dy}, 3);
        lmbench::runFor(0.6);
    }
}

// Whether the view is in the window and in sight (none of its own or its holders' hidden), with
// its centre inside the window.
bool inSight(const ui::View& view)
{
    const auto window = view.window();
    if (!window)
        return false;
    for (const ui::View* v = &view; v; v = v->superview().get())
        if (v->isHidden() || v->alpha() <= 0)
            return false;
    const ui::Rect frame = view.convertRect(view.bounds(), window.get());
    const ui::Point centre{frame.midX(), frame.midY()};
    return window->bounds().contains(centre);
}

// The tallest list in sight: the one a person flicks.
std::shared_ptr<ui::ScrollView> mainList(lmtest::UIDriver& ui)
{
    std::shared_ptr<ui::ScrollView> tallest;
    for (const auto& list : ui.findAll<ui::ScrollView>())
        if (inSight(*list) && (!tallest || list->bounds().height() > tallest->bounds().height()))
            tallest = list;
    return tallest;
}

// Opens a route, flicks its list and stays a while.
bool look(lmbench::DemoClient& client, const std::string& address, double seconds)
{
    if (!visit(address, 0.3))
        return false;
    lmtest::UIDriver ui(client.app->window());
    flick(ui, mainList(ui));
    lmbench::runFor(seconds);
    return true;
}

bool lookAtPage(lmbench::DemoClient& client, const std::string& url, double seconds)
{
    return look(client, "lm://webview?url=" + net::percentEncode(url) + "&title=Demo", seconds);
}

// One pass of the first ten minutes after the guide; the failure, or empty.
std::string firstMinutes(lmbench::DemoClient& client, double seconds, bool print)
{
    const std::string site = "http://course.example.test";
    auto done = [&](const char* part) {
        lmbench::closeAll(*client.app);
        lmbench::settle();
        if (print)
            printOwners(part);
    };
    lmtest::UIDriver ui(client.app->window());
    flick(ui, mainList(ui));
    for (const char* page : {"/activity/season.html", "/activity/free.html", "/topic/special.html"})
        if (!lookAtPage(client, site + page, seconds))
            return "a banner's page did not open";
    done("banners");
    for (int zone = 1; zone <= 5; ++zone) {
        if (!look(client, "lm://category?category=" + std::to_string(zone), seconds))
            return "a zone did not open";
        lmtest::UIDriver zoneUI(client.app->window());
        if (auto list = mainList(zoneUI))
            zoneUI.pullUp(list);
        lmbench::settle();
        lmbench::closeAll(*client.app);
    }
    done("zones");
    for (const char* course : {"1024", "1025", "1026", "1027", "1028", "1029"}) {
        if (!look(client, std::string("lm://courseDetail?courseId=") + course, seconds))
            return "a course detail did not open";
        lmtest::UIDriver detail(client.app->window());
        if (auto teacher = detail.find<LMCourseDetailTeacherButton>(); teacher && inSight(*teacher) && detail.tap(teacher)) {
            lmbench::settle();
            lmbench::runFor(seconds);
        }
        lmbench::closeAll(*client.app);
    }
    done("details and teachers");
    for (const char* teacher : {"t01", "t02", "t03"})
        if (!lookAtPage(client, site + "/teacher/" + teacher, seconds))
            return "a teacher's page did not open";
    done("teacher pages");
    if (!lookAtPage(client, LMContact::customerChatURL(), seconds))
        return "在线咨询 did not open";
    done("在线咨询");
    if (!look(client, "lm://msgCenter", seconds))
        return "the message centre did not open";
    done("message centre");
    // The sign-in screen the message centre leads to, a long text typed in its first field.
    if (visit("lm://login", 0.3)) {
        lmtest::UIDriver login(client.app->window());
        if (auto field = login.find<ui::TextField>())
            login.typeText(field, std::string(40, 'x') + std::string(" 很长的一段话") + std::string(200, 'y'));
        lmbench::runFor(seconds);
    }
    done("long text");
    return {};
}

// A first launch signed out: the guide, then rounds of the first ten minutes. Counters: the
// resident size with the guide, after each round, idle on discover after, the peak.
void BM_FirstTenMinutes(benchmark::State& state)
{
    if (const auto& failure = lmbench::startVirtualX(); !failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const int rounds = lmbench::full(3, 1);
    const double seconds = lmbench::full(1.0, 0.1);
    for (auto _ : state) {
        lmbench::DemoClient client(true);
        auto display = lmbench::openWindow(state);
        if (!display)
            break;
        lmbench::settle();
        lmbench::runFor(lmbench::full(2.0, 0.2));
        state.counters["rss_guide_MB"] = lmbench::residentMB();
        printOwners("guide");
        lmtest::UIDriver ui(client.app->window());
        if (!ui.tapText("立即体验")) {
            state.SkipWithError("the guide did not lead on");
            break;
        }
        lmbench::settle();
        lmbench::runFor(lmbench::full(2.0, 0.2));
        lmbench::resetPeak();
        state.counters["rss_discover_MB"] = lmbench::residentMB();
        printOwners("discover");
        std::string failed;
        for (int round = 1; round <= rounds && failed.empty(); ++round) {
            failed = firstMinutes(client, seconds, round == 1);
            state.counters["rss_round_" + std::to_string(round) + "_MB"] = lmbench::residentMB();
            printOwners(("round " + std::to_string(round)).c_str());
        }
        if (!failed.empty()) {
            state.SkipWithError(failed.c_str());
            break;
        }
        state.counters["rss_peak_MB"] = lmbench::peakResidentMB();
        // Idle on discover long enough for a heap trim owed to come.
        lmbench::runFor(lmbench::full(35.0, 0.5));
        state.counters["rss_idle_after_MB"] = lmbench::residentMB();
        printOwners("idle after");
        display.reset();
    }
}
BENCHMARK(BM_FirstTenMinutes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
