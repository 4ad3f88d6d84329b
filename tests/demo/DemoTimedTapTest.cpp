#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Classes/Courses/LMCourseDetailSectionHeaderItem.h"
#include "app/Classes/Courses/LMDownloadManager.h"
#include "app/Classes/Rows/LMTextField.h"
#include "app/account/LMFeedBackController.h"
#include "app/account/PZMYDViewController.h"
#include "app/catalog/LMCourseDetailViewController.h"
#include "app/commerce/LMAddressCell.h"
#include "app/commerce/LMAddressEditViewController.h"
#include "app/commerce/LMAddressViewController.h"
#include "app/live/LMLiveSectionItem.h"
#include "app/live/LMCourseSchedulePlayerController.h"
#include "app/live/LMLocalPlayerViewController.h"
#include "app/live/LMNoticeListViewController.h"
#include "app/playback/downloads/LMDownloadCenterViewController.h"
#include "app/playback/player/LMPlayerToolBottomBar.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TapGuard.h"
#include "platform/ui/TextField.h"
#include "testing/DemoTapClient.h"
#include "testing/KeyTaps.h"

namespace {

using namespace demotap;
using View = std::shared_ptr<ui::View>;

// The tab of the strip (a course's or the download centre's) titled so.
View stripTab(Client& c, const std::string& title)
{
    if (auto strip = c.ui.find<LMCourseDetailSectionHeaderCell>())
        for (const auto& button : strip->buttons())
            if (UIDriver::textOf(*button) == title)
                return button;
    return nullptr;
}

// The title of the strip's chosen tab, once its choice has been reported.
std::string stripShows(Client& c)
{
    auto strip = c.ui.find<LMCourseDetailSectionHeaderCell>();
    auto item = strip ? std::dynamic_pointer_cast<LMCourseDetailSectionHeaderItem>(strip->tableViewCellItem()) : nullptr;
    if (!item || item->selectedIndex.get() < 0 || size_t(item->selectedIndex.get()) >= strip->buttons().size())
        return "";
    return UIDriver::textOf(*strip->buttons()[size_t(item->selectedIndex.get())]);
}

View rootTab(int index)
{
    auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(top());
    return tabs ? tabs->tabBar()->buttonAtIndex(index) : nullptr;
}

std::shared_ptr<ui::TextField> focusedField(Client& c)
{
    for (const auto& field : c.ui.findAll<ui::TextField>())
        if (field->isFirstResponder())
            return field;
    return nullptr;
}

// The feedback form's one-line fields: the contact, then 称呼.
std::vector<std::shared_ptr<LMTextField>> feedbackFields(Client& c) { return c.ui.findAll<LMTextField>(); }

// The feedback form with its contact field focused, the keyboard up.
bool feedbackTyping(Client& c)
{
    if (!c.open<LMFeedBackController>("lm://feedback"))
        return false;
    auto fields = feedbackFields(c);
    return fields.size() == 2 && c.ui.tap(fields[0]) && c.settle() && c.ui.find<ui::KeyboardPanel>() != nullptr;
}

// The address rows top to bottom, and the one showing the recipient.
std::vector<std::shared_ptr<LMAddressCell>> addressRows(Client& c)
{
    auto rows = c.ui.findAll<LMAddressCell>();
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a->convertPoint({0, 0}, nullptr).y < b->convertPoint({0, 0}, nullptr).y; });
    return rows;
}
std::shared_ptr<LMAddressCell> addressRow(Client& c, const std::string& name)
{
    for (const auto& row : addressRows(c))
        if (row->nameLabel()->text() == name)
            return row;
    return nullptr;
}
View addressEdit(Client& c, const std::string& name)
{
    auto row = addressRow(c, name);
    return row ? row->editButton() : nullptr;
}

bool addresses(Client& c) { return c.open<LMAddressViewController>("lm://address") != nullptr; }

bool isDefault(Client& c, const std::string& name)
{
    for (const auto& address : c.demo.orders().addresses())
        if (core::asBool(core::at(address, "default")))
            return core::asText(core::at(address, "name")) == name;
    return false;
}

// The two rows not the default, in list order: a tap on the first makes it the default and
// shows 修改成功 as the list reloads.
std::vector<std::string> otherAddresses(Client& c)
{
    std::vector<std::string> names;
    for (const auto& row : addressRows(c))
        if (!isDefault(c, row->nameLabel()->text()))
            names.push_back(row->nameLabel()->text());
    return names;
}
// Picks the first of them; the second is the one the next tap aims at.
bool anotherAddressPicked(Client& c, std::string& next)
{
    const auto names = otherAddresses(c);
    if (names.size() != 2)
        return false;
    next = names[1];
    return c.ui.tap(addressRow(c, names[0]));
}

// The address form, 保存 tapped on it empty: its hint asks for the name.
std::shared_ptr<LMAddressEditViewController> savedEmpty(Client& c)
{
    auto form = c.open<LMAddressEditViewController>("lm://address_edit");
    return form && c.ui.tapText("保存") ? form : nullptr;
}
View formCheckBox(Client& c)
{
    auto label = c.ui.findText("设为默认地址");
    if (!label)
        return nullptr;
    for (const auto& button : c.ui.findAll<ui::Button>(label->superview()))
        if (button->frame().maxX() <= label->frame().x() && button->frame().y() == label->frame().y())
            return button;
    return nullptr;
}

View liveTab(Client& c, int index)
{
    auto row = c.ui.find<LMLiveSectionCell>();
    return row && size_t(index) < row->buttons().size() ? row->buttons()[size_t(index)] : nullptr;
}

std::vector<std::string> surveyPicks(Client& c)
{
    std::vector<std::string> picks;
    for (const auto& request : c.demo.server().requests("course", "/api/survey/submit.jsonp"))
        for (auto [it, end] = request.params.equal_range("choice"); it != end; ++it)
            picks.push_back(it->second);
    return picks;
}

// A root made anew, so my courses shows for the first time on a tap of its tab.
bool freshRoot(Client& c) { return c.home() && URLAction::open("lm://root") && c.settle(); }
std::function<bool(Client&, core::Seconds)> myCoursesThen(int tab)
{
    return [tab](Client& c, core::Seconds gap) { return c.ui.tap(rootTab(1)) && c.tapAfter(gap, [tab] { return rootTab(tab); }); };
}
std::function<bool(Client&)> rootShows(int tab)
{
    return [tab](Client&) {
        auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(top());
        return tabs && tabs->selectedIndex() == tab;
    };
}

// Taps on the strip's tabs titled so, `gap` apart, the first after a look.
std::function<bool(Client&, core::Seconds)> tabsInTurn(std::vector<std::string> titles)
{
    return [titles](Client& c, core::Seconds gap) {
        bool taken = c.ui.tap(stripTab(c, titles.front()));
        for (size_t i = 1; taken && i < titles.size(); ++i)
            taken = c.tapAfter(gap, [&] { return stripTab(c, titles[i]); });
        return taken;
    };
}
std::function<bool(Client&)> stripEndsOn(std::string title)
{
    return [title](Client& c) { return stripShows(c) == title; };
}

// Course 1024 opened from its card in its zone, then dragged up until its strip sticks under the bar.
bool stripPinnedFromTheZone(Client& c)
{
    auto detail = c.courseFromItsZone();
    if (!detail)
        return false;
    auto table = detail->tableView();
    const auto pinned = [&] { return table->contentOffset().y > table->rectForSection(1).y(); };
    const ui::Point middle = table->convertPoint(table->bounds().center(), nullptr);
    for (int drags = 0; drags < 4 && !pinned(); ++drags)
        if (!c.ui.drag(middle, {middle.x, middle.y - 200}) || !c.settle())
            return false;
    return pinned() && stripTab(c, "课程介绍");
}

// The satisfaction survey, from the account tab's row.
bool satisfactionSurvey(Client& c)
{
    if (!c.home() || !c.ui.tap(rootTab(2)) || !c.settle())
        return false;
    // Its row is below the page's fold.
    auto page = c.ui.find<ui::ScrollView>(top()->view());
    const ui::Point middle = page ? page->convertPoint(page->bounds().center(), nullptr) : ui::Point{};
    return page && c.ui.drag(middle, {middle.x, middle.y - 250}) && c.settle() && c.ui.tapText("满意度调查") && c.settle() &&
           topIs<PZMYDViewController>();
}
View scoreRow(Client& c, const std::string& title)
{
    for (const auto& row : c.ui.findAll<PZSatisfyTableCell>())
        if (row->titleLabel()->text() == title)
            return row;
    return nullptr;
}
std::vector<std::string> scoresTicked(Client& c)
{
    std::vector<std::string> ticked;
    for (const auto& row : c.ui.findAll<PZSatisfyTableCell>())
        if (auto item = std::dynamic_pointer_cast<PZSatisfyTableCellItem>(row->tableViewCellItem()); item && item->selected())
            ticked.push_back(item->title());
    return ticked;
}

// The player on top has its picture (the engine made after `made` others), plays, and shows its bars.
bool playing(Client& c, size_t made)
{
    auto screen = std::dynamic_pointer_cast<LMLiveViewController>(top());
    if (!screen || !c.ui.playFramesUntil([&] { return c.engines->made.size() > made; }))
        return false;
    auto engine = c.engines->last();
    engine->length = 600;
    engine->reportLoadState(int(media::LoadState::Playable));
    engine->reportPlaybackState(media::PlaybackState::Playing);
    if (!c.settle())
        return false;
    livetest::Seen seen(*screen);
    return !seen.barsHidden() || (c.ui.tap(seen.playerView()) && c.settle());
}

// Course 1025, the learner's, on its tab titled so.
bool learnersCourseOn(Client& c, const std::string& tab)
{
    return c.open<LMCourseDetailViewController>("lm://courseDetail", {{"courseId", "1025"}}) && c.ui.tap(stripTab(c, tab)) && c.settle();
}
// A given lesson's 看录播 in the class's timeline: the class screen plays its recording.
bool classRecordingPlaying(Client& c)
{
    const size_t made = c.engines->made.size();
    return learnersCourseOn(c, "直播课表") && c.ui.tapText("看录播") && c.settle() && topIs<LMLiveViewController>() && playing(c, made);
}
// A lesson of the recordings' tab, its chapter unfolded: the schedule's player.
bool scheduleReplayPlaying(Client& c)
{
    const size_t made = c.engines->made.size();
    return learnersCourseOn(c, "录播回放") && c.ui.tapText("基础阶段回放") && c.settle() && c.ui.tapText("长难句拆解") && c.settle() &&
           topIs<LMCourseSchedulePlayerController>() && playing(c, made);
}
// A lesson downloaded through the picker (once), played from the download centre's 已下载.
bool downloadedLessonPlaying(Client& c)
{
    auto manager = LMDownloadManager::sharedInstance();
    if (manager->downloadedItems().empty() &&
        (!c.centreFromThePicker() || !c.ui.playFramesUntil([&] { return !manager->downloadedItems().empty(); }, 30)))
        return false;
    const size_t made = c.engines->made.size();
    return c.open<LMDownloadCenterViewController>("lm://download_center") && c.ui.tap(stripTab(c, "已下载")) && c.settle() &&
           c.ui.tapText("长难句拆解") && c.settle() && topIs<LMLocalPlayerViewController>() && playing(c, made);
}

// 回看, then another control of the bars `gap` later, while the seek's loading cover shows under them.
std::function<bool(Client&, core::Seconds)> backTenThen(std::function<View(livetest::Seen&)> control)
{
    return [control](Client& c, core::Seconds gap) {
        auto screen = std::dynamic_pointer_cast<LMLiveViewController>(top());
        if (!screen)
            return false;
        livetest::Seen seen(*screen);
        if (!c.ui.tap(seen.sideView()->backButton()))
            return false;
        // The seek stalls the picture: its loading cover shows under the bars until it plays again.
        auto engine = c.engines->last();
        engine->reportLoadState(int(media::LoadState::Stalled));
        auto cover = seen.loadingView();
        const bool taken = c.tapAfter(gap, [&] { return control(seen); });
        const bool covered = cover && !cover->isHidden();
        engine->reportLoadState(int(media::LoadState::Playable));
        return taken && covered;
    };
}

// One row: where the learner is, the taps a person makes there `gap` apart (false when one is
// refused or not on screen), and whether the last of them took effect.
struct TimedRow {
    std::string name;
    std::vector<core::Seconds> gaps;
    std::function<bool(Client&)> arrive;
    std::function<bool(Client&, core::Seconds)> taps;
    std::function<bool(Client&)> took;
};

void PrintTo(const TimedRow& row, std::ostream* out) { *out << row.name; }

const std::vector<core::Seconds> kQuick{0.15, 0.25, 0.35};

const TimedRow kTimedRows[] = {
    // The first visit of my courses loads it; the bar below never moved.
    {"RootTabsMyCoursesThenAccount", {0.15, 0.2, 0.3}, freshRoot, myCoursesThen(2), rootShows(2)},
    {"RootTabsMyCoursesThenDiscover", {0.15, 0.3}, freshRoot, myCoursesThen(0), rootShows(0)},
    // The form slides up to show 称呼 over the keyboard, which stays.
    {"FeedbackNameThenDrawnKeys",
     {0.12},
     feedbackTyping,
     [](Client& c, core::Seconds gap) { return c.ui.tap(feedbackFields(c)[1]) && lmtest::tapKeys(c.ui, "zxcvbnm", gap, 0.2); },
     [](Client& c) { return feedbackFields(c)[1]->text() == "zxcvbnm"; }},
    // The survey comes up under the 取消订单 tap; a choice before it has been seen is not taken, its
    // neighbour half a second after it came is. (At 0.15 s both fall in its first half second.)
    {"SurveyChoiceThenItsNeighbour",
     {0.3},
     [](Client& c) { return c.ordersWithAnUnpaidOne() != nullptr; },
     [](Client& c, core::Seconds gap) {
         return c.ui.tap(c.orderButton([](LMMyOrderCell& card) { return card.cancelButton(); })) &&
                !c.tapAfter(0.45, [&] { return c.dialogButton("不想买了"); }) &&
                c.tapAfter(gap, [&] { return c.dialogButton("信息填写错误，重新下单"); });
     },
     [](Client& c) { return surveyPicks(c) == std::vector<std::string>{"2"}; }},
    {"CourseScheduleThenIntroduction",
     {0.3},
     [](Client& c) { return c.open<LMCourseDetailViewController>("lm://courseDetail", {{"courseId", "1024"}}) != nullptr; },
     tabsInTurn({"课程表", "课程介绍"}),
     stripEndsOn("课程介绍")},
    // The rows of the tab chosen slide in under the pinned strip, which scrolls back to them.
    {"PinnedStripReplaysThenIntroduction", kQuick, stripPinnedFromTheZone, tabsInTurn({"往期回放", "课程介绍"}), stripEndsOn("课程介绍")},
    {"PinnedStripScheduleThenIntroduction", kQuick, stripPinnedFromTheZone, tabsInTurn({"课程表", "课程介绍"}), stripEndsOn("课程介绍")},
    {"PinnedStripThreeTabsInTurn", {0.15, 0.2, 0.25, 0.35}, stripPinnedFromTheZone, tabsInTurn({"课程表", "往期回放", "课程介绍"}), stripEndsOn("课程介绍")},
    // Each tab's report reloads the list under the strip, which stays: the way back lands.
    {"DownloadCentreTabsInTurn",
     {0.15, 0.2, 0.25, 0.35},
     [](Client& c) { return c.open<LMDownloadCenterViewController>("lm://download_center") != nullptr; },
     tabsInTurn({"正在下载", "已下载", "正在下载"}),
     stripEndsOn("正在下载")},
    // The list reloads with the tick on the row chosen.
    {"SatisfactionScoreThenAnother",
     kQuick,
     satisfactionSurvey,
     [](Client& c, core::Seconds gap) { return c.ui.tap(scoreRow(c, "8分")) && c.tapAfter(gap, [&] { return scoreRow(c, "6分"); }); },
     [](Client& c) { return scoresTicked(c) == std::vector<std::string>{"6分"}; }},
    // The chat scrolls to each new line of the teacher's under the notices.
    {"LiveNoticesThenDiscussionAsLinesArrive",
     {0.2, 0.25},
     [](Client& c) { return c.inTheClass() && liveTab(c, 1); },
     [](Client& c, core::Seconds gap) {
         if (!c.ui.tap(liveTab(c, 1)))
             return false;
         // A line in at each frame or two, and the chat scrolled to it, until the next tap.
         auto live = std::dynamic_pointer_cast<LMLiveViewController>(top());
         const core::Seconds at = ui::TapGuard::shared().lastTouchAt() + gap;
         while (live && core::now() + 2 * kFrame < at) {
             const int shown = live->tableView()->numberOfRowsInSection(0);
             c.teacherSays({{"type", "chat"}, {"value", "先看题干 " + std::to_string(c.lines)}});
             if (!lmtest::TestTime::holdClockUntil([&] { return live->tableView()->numberOfRowsInSection(0) > shown; }, 10))
                 return false;
             lmtest::TestTime::advance(kFrame);
             core::RunLoop::main().runUntilIdle();
         }
         return c.tapAfter(gap, [&] { return liveTab(c, 0); });
     },
     [](Client& c) { return liveTab(c, 0) && !lmtest::controllerIn<LMNoticeListViewController>(top()->view()); }},
    // The list reloads with the new default, under the 修改成功 hint.
    {"AddressDefaultThenAnotherRowsEdit",
     {0.25, 0.3},
     addresses,
     [](Client& c, core::Seconds gap) {
         std::string next;
         return anotherAddressPicked(c, next) && c.tapAfter(gap, [&] { return addressEdit(c, next); });
     },
     [](Client&) { return topIs<LMAddressEditViewController>(); }},
    {"AddressDefaultThenAThirdRow",
     {0.15},
     addresses,
     [](Client& c, core::Seconds gap) {
         std::string next;
         return anotherAddressPicked(c, next) && c.tapAfter(gap, [&] { return addressRow(c, next); });
     },
     // The demo's default address is its first: the row tapped last is the list's last.
     [](Client& c) { auto rows = addressRows(c); return !rows.empty() && isDefault(c, rows.back()->nameLabel()->text()); }},
    {"AddressFormSaveThenRecipient",
     {0.3},
     [](Client& c) { return c.home(); },
     [](Client& c, core::Seconds gap) { return savedEmpty(c) && c.tapAfter(gap, [&] { return c.ui.findAll<ui::TextField>().front(); }); },
     [](Client& c) { auto field = focusedField(c); return field && field == c.ui.findAll<ui::TextField>().front(); }},
    {"AddressFormSaveThenDefaultBox",
     {0.3},
     [](Client& c) { return c.home(); },
     [](Client& c, core::Seconds gap) { return savedEmpty(c) && c.tapAfter(gap, [&] { return formCheckBox(c); }); },
     [](Client& c) { auto box = std::dynamic_pointer_cast<ui::Button>(formCheckBox(c)); return box && box->isSelected(); }},
    // The caps redrawn by ⇧ or 123 are the keyboard's own.
    {"ShiftOrDigitsThenKeys",
     {0.1, 0.15, 0.2},
     feedbackTyping,
     [](Client& c, core::Seconds gap) { return lmtest::tapKeys(c.ui, "Kv7q", gap); },
     [](Client& c) { return feedbackFields(c)[0]->text() == "Kv7q"; }},
};

// Each player's 回看 and then its other controls.
std::vector<TimedRow> timedRows()
{
    std::vector<TimedRow> rows(std::begin(kTimedRows), std::end(kTimedRows));
    using Took = std::function<bool(livetest::Seen&, lmtest::FakeMediaEngine&)>;
    const std::pair<const char*, std::function<bool(Client&)>> players[] = {
        {"ClassRecording", classRecordingPlaying}, {"ScheduleReplay", scheduleReplayPlaying}, {"DownloadedLesson", downloadedLessonPlaying}};
    const std::tuple<const char*, std::function<View(livetest::Seen&)>, Took> controls[] = {
        {"Rate", [](livetest::Seen& s) -> View { return s.sideView()->rateButton(); },
         [](livetest::Seen& s, lmtest::FakeMediaEngine& e) { return s.sideView()->rateIndex() == 1 && e.rate == 1.5f; }},
        {"Pause", [](livetest::Seen& s) -> View { return s.bottomBar()->playButton(); },
         [](livetest::Seen&, lmtest::FakeMediaEngine& e) { return e.state == media::PlaybackState::Paused; }},
        {"FullScreen", [](livetest::Seen& s) -> View { return s.bottomBar()->fullScreenToggle(); },
         [](livetest::Seen& s, lmtest::FakeMediaEngine&) { return s.fullScreen(); }},
    };
    for (const auto& [player, arrive] : players)
        for (const auto& [name, control, took] : controls)
            rows.push_back({std::string(player) + "BackTenThen" + name, kQuick, arrive, backTenThen(control), [took](Client& c) {
                                auto screen = std::dynamic_pointer_cast<LMLiveViewController>(top());
                                if (!screen || !c.engines->last())
                                    return false;
                                livetest::Seen seen(*screen);
                                return took(seen, *c.engines->last());
                            }});
    return rows;
}

class DemoTimedTapTest : public ClientTest, public ::testing::WithParamInterface<TimedRow> {};

} // namespace

// A person's taps in quick succession on what they can see: each takes effect, however fresh the
// screen is elsewhere.
TEST_P(DemoTimedTapTest, ATapOnWhatIsInSightTakes)
{
    const TimedRow& row = GetParam();
    for (const core::Seconds gap : row.gaps) {
        SCOPED_TRACE(testing::Message() << row.name << " at " << gap * 1000 << " ms");
        ASSERT_TRUE(row.arrive(client)) << ui.dumpTree();
        // Arrived, the person looks before the quick taps begin: long enough to see a screen
        // that has only just come to rest.
        lmtest::UIDriver::lookBeforeTouching();
        lmtest::TestTime::advance(0.5);
        EXPECT_TRUE(row.taps(client, gap)) << ui.dumpTree();
        ASSERT_TRUE(client.settle());
        EXPECT_TRUE(row.took(client)) << ui.dumpTree();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DemoTimedTapTest, ::testing::ValuesIn(timedRows()), [](const auto& info) { return info.param.name; });
