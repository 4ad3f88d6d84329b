#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/LMSettingViewController.h"
#include "app/account/PZAboutViewController.h"
#include "app/catalog/LMCategoryListViewController.h"
#include "app/catalog/LMCourseDetailViewController.h"
#include "app/catalog/LMDiscoverViewController.h"
#include "app/catalog/LMNoticeBar.h"
#include "app/commerce/LMMyOrderCell.h"
#include "app/commerce/LMOrderDetailViewController.h"
#include "app/commerce/LMRechargeViewController.h"
#include "app/playback/downloads/LMDownloadCenterViewController.h"
#include "platform/store/PaymentQueue.h"
#include "platform/ui/KeyboardPanel.h"
#include "platform/ui/TextField.h"
#include "testing/DemoTapClient.h"
#include "testing/KeyTaps.h"

namespace {

using namespace demotap;

// An order of my orders opened by a tap on its card.
bool anOrderOpened(Client& c)
{
    if (!c.ordersWithAnUnpaidOne())
        return false;
    auto cards = c.ui.findAll<LMMyOrderCell>();
    if (cards.empty())
        return false;
    return c.ui.tap(cards.front()->timeLabel()) && c.settle() && topIs<LMOrderDetailViewController>();
}

bool atTheRoot(Client&) { return topIs<ui::TabBarController>(); }

std::shared_ptr<ui::View> backArrow(Client& c) { return c.barButton(true); }

// One row: how the learner gets there, the view tapped twice, and whether what the first tap
// revealed was reached.
struct Row {
    std::string name;
    std::function<bool(Client&)> arrive;
    std::function<std::shared_ptr<ui::View>(Client&)> first;
    std::function<bool(Client&)> revealedTook;
    // When the deliberate tap comes after the first.
    core::Seconds deliberate = 0.7;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row kRows[] = {
    {"MyOrdersCancelThenTheSurvey",
     [](Client& c) { return c.ordersWithAnUnpaidOne() != nullptr; },
     [](Client& c) -> std::shared_ptr<ui::View> { return c.orderButton([](LMMyOrderCell& card) { return card.cancelButton(); }); },
     [](Client& c) { return !c.dialogButton("直接取消"); }},
    {"MyOrdersCancelDirectlyThenAnotherCard",
     [](Client& c) { return c.survey(); },
     [](Client& c) { return c.dialogButton("直接取消"); },
     [](Client&) { return topIs<LMOrderDetailViewController>(); },
     // The 取消成功 hint holds the list for a second.
     1.1},
    {"BackArrowThenTheRevealedBackArrow",
     [](Client& c) { return c.open<ui::ViewController>("lm://setting") && c.open<ui::ViewController>("lm://about", {}, false); },
     backArrow,
     [](Client&) { return !topIs<LMSettingViewController>() && !topIs<PZAboutViewController>(); }},
    {"ZoneCourseBackThenTheListsBack", [](Client& c) { return c.courseFromItsZone() != nullptr; }, backArrow, atTheRoot},
    {"OrderBackThenMyOrdersBack", anOrderOpened, backArrow, atTheRoot},
    {"DownloadCentreBackThenThePickersBack", [](Client& c) { return c.centreFromThePicker(); }, backArrow, [](Client&) { return topIs<LMCourseDetailViewController>(); }},
    {"GuideEnterThenACourseCard",
     [](Client& c) { return c.open<ui::ViewController>("lm://new_guide") != nullptr; },
     [](Client& c) { return c.ui.findText("立即体验"); },
     [](Client&) { return topIs<LMCourseDetailViewController>(); }},
    {"LiveNowBarCloseThenTheCardUnder",
     [](Client& c) { return c.signedInAgain() && c.ui.playFramesUntil([&] { return c.ui.find<LMNoticeBar>() != nullptr; }) && c.settle(); },
     [](Client& c) -> std::shared_ptr<ui::View> { auto bar = c.ui.find<LMNoticeBar>(); return bar ? bar->closeButton() : nullptr; },
     [](Client&) { return topIs<LMCourseDetailViewController>(); }},
    {"RechargeNoticeThenThe128CoinsRow",
     [](Client& c) { return c.open<LMRechargeViewController>("lm://recharge", {{"courseSalePrice", 5000}}) && c.dialogButton("知道了"); },
     [](Client& c) { return c.dialogButton("知道了"); },
     [](Client&) { return !store::PaymentQueue::defaultQueue().transactions().empty(); }},
    {"RechargeGoSignUpThenAZoneTile",
     [](Client& c) { return c.open<LMRechargeViewController>("lm://recharge", {{"courseSalePrice", 100}}) && c.dialogButton("去报名"); },
     [](Client& c) { return c.dialogButton("去报名"); },
     [](Client&) { return !topIs<ui::TabBarController>() && !topIs<LMRechargeViewController>(); }},
    {"DiscoverScrollToTopThenACourseCard",
     [](Client& c) { return c.home(); },
     [](Client& c) {
         auto discover = std::dynamic_pointer_cast<LMDiscoverViewController>(c.tab(0));
         return discover ? c.scrolledToTopButton(*discover) : nullptr;
     },
     [](Client&) { return topIs<LMCourseDetailViewController>(); }},
    {"ZoneListScrollToTopThenACourseCard",
     [](Client& c) { return c.open<LMCategoryListViewController>("lm://category", {{"category", "1"}}) != nullptr; },
     [](Client& c) {
         auto list = std::dynamic_pointer_cast<LMCategoryListViewController>(top());
         return list ? c.scrolledToTopButton(*list) : nullptr;
     },
     [](Client&) { return topIs<LMCourseDetailViewController>(); }},
    {"LiveAlertCancelThenAQuestionOption",
     [](Client& c) { return c.leavingTheClass(); },
     [](Client& c) { return c.liveAlertButton("取消"); },
     [](Client&) { auto panel = Client::panel(); return panel && Client::optionPicked(*panel); }},
    {"LiveAlertReloadThenAQuestionOption",
     [](Client& c) { return c.reloadAsked(); },
     [](Client& c) { return c.liveAlertButton("重新加载"); },
     [](Client&) { auto panel = Client::panel(); return panel && Client::optionPicked(*panel); }},
    {"ShareThenTheSheetsBackdrop",
     [](Client& c) { return c.open<LMCourseDetailViewController>("lm://courseDetail", {{"courseId", "1024"}}) != nullptr; },
     [](Client& c) { return c.barButton(false); },
     [](Client& c) { return !c.ui.find<services::ShareSheetView>(); }},
};

class DemoSecondTapTest : public ClientTest, public ::testing::WithParamInterface<Row> {};

} // namespace

// The learner's first tap reveals something under the finger and every reply comes at once; the
// second tap of a double tap, 40 to 450 ms later at the same point, goes nowhere. A deliberate tap
// 0.7 s after the first is a new one and reaches what was revealed.
TEST_P(DemoSecondTapTest, ASecondTapNeverReachesWhatTheFirstRevealed)
{
    const Row& row = GetParam();
    for (const core::Seconds gap : {0.04, 0.15, 0.25, 0.35, 0.45, row.deliberate}) {
        SCOPED_TRACE(testing::Message() << row.name << " at " << gap * 1000 << " ms");
        ASSERT_TRUE(row.arrive(client)) << ui.dumpTree();
        auto first = row.first(client);
        ASSERT_TRUE(first) << ui.dumpTree();
        // A reply is in at the moment its request goes out: the clock moves a frame at a time,
        // and only while nothing is on its way back, until just before the second tap.
        ASSERT_TRUE(ui.tapBurst(first, 2, gap, [](core::Seconds at) { return Client::framesUntil(at); })) << ui.dumpTree();
        ASSERT_TRUE(client.settle());
        EXPECT_EQ(row.revealedTook(client), gap > 0.5) << ui.dumpTree();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DemoSecondTapTest, ::testing::ValuesIn(kRows), [](const auto& info) { return info.param.name; });

// Rows of a triple tap alone: a deliberate tap at their point reaches something else.
const Row kThirdTapRows[] = {
    {"DownloadCentreEditThenDone",
     [](Client& c) { return c.open<LMDownloadCenterViewController>("lm://download_center") != nullptr; },
     [](Client& c) { return c.ui.findText("编辑"); },
     [](Client& c) { return c.ui.findText("编辑") != nullptr; }},
    {"MyOrdersCancelThenNotWanted",
     [](Client& c) { c.demo.server().clearRequests(); return c.ordersWithAnUnpaidOne() != nullptr; },
     [](Client& c) -> std::shared_ptr<ui::View> { return c.orderButton([](LMMyOrderCell& card) { return card.cancelButton(); }); },
     [](Client& c) { return !c.demo.server().requests("course", "/api/survey/submit.jsonp").empty() || !c.demo.server().requests("course", "/api/order/cancel.json").empty(); }},
};

std::vector<Row> thirdTapRows()
{
    std::vector<Row> rows(std::begin(kRows), std::end(kRows));
    rows.insert(rows.end(), std::begin(kThirdTapRows), std::end(kThirdTapRows));
    return rows;
}

// A triple tap 150 to 450 ms apart where the first starts a transition, a dialog's fade or a
// reply: the later ones land in it or after it, and none reaches what the first revealed.
class DemoThirdTapTest : public DemoSecondTapTest {};

TEST_P(DemoThirdTapTest, AThirdTapNeverReachesWhatTheFirstRevealed)
{
    const Row& row = GetParam();
    for (const core::Seconds gap : {0.15, 0.25, 0.35, 0.45}) {
        SCOPED_TRACE(testing::Message() << row.name << " at " << gap * 1000 << " ms");
        ASSERT_TRUE(row.arrive(client)) << ui.dumpTree();
        auto first = row.first(client);
        ASSERT_TRUE(first) << ui.dumpTree();
        ASSERT_TRUE(ui.tapBurst(first, 3, gap, [](core::Seconds at) { return Client::framesUntil(at); })) << ui.dumpTree();
        ASSERT_TRUE(client.settle());
        EXPECT_FALSE(row.revealedTook(client)) << ui.dumpTree();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DemoThirdTapTest, ::testing::ValuesIn(thirdTapRows()), [](const auto& info) { return info.param.name; });

class DemoKeyTapsTest : public lmtest::DemoClientTest {};

// Fast typing on the drawn keyboard is taps on one view: none is taken for a second tap.
TEST_F(DemoKeyTapsTest, KeysTapped30msApartTypeEveryCharacter)
{
    ASSERT_TRUE(URLAction::open("lm://login"));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tapText("Kelvora通行证登录"));
    ui.playFramesUntilIdle();
    ASSERT_TRUE(ui.tapText("Kelvora邮箱")) << ui.dumpTree();
    ui.playFramesUntilIdle();
    std::shared_ptr<ui::TextField> field;
    for (const auto& f : ui.findAll<ui::TextField>())
        if (f->isFirstResponder())
            field = f;
    ASSERT_TRUE(field) << ui.dumpTree();
    ASSERT_TRUE(ui.find<ui::KeyboardPanel>());
    // Letters, then digits behind 123, then back: every key of the burst types.
    ASSERT_TRUE(lmtest::tapKeys(ui, "demo1234", 0.03));
    EXPECT_EQ(field->text(), "demo1234");
    ASSERT_TRUE(lmtest::tapKeys(ui, "Ab9x", 0.12));
    EXPECT_EQ(field->text(), "demo1234Ab9x");
}

namespace {
class DemoLiveTapsTest : public ClientTest {};
// Frames between two key taps.
class DemoLiveTypingTest : public ClientTest, public ::testing::WithParamInterface<int> {};
} // namespace

// Typing on the drawn keys every 0.15 to 0.47 s as the class's question comes up where the keys
// were: the panel takes none of the taps of the keys hammered before it came, so its 退出答题 is
// never tapped unseen.
TEST_P(DemoLiveTypingTest, KeyTapsAsAQuestionArrivesNeverReachItsPanel)
{
    auto live = client.inTheClass();
    ASSERT_TRUE(live);
    ASSERT_TRUE(ui.tap(livetest::Seen(*live).chatBar()->textField())) << ui.dumpTree();
    ASSERT_TRUE(client.settle());
    ASSERT_TRUE(ui.find<ui::KeyboardPanel>()) << ui.dumpTree();
    advance(1);
    std::vector<ui::Point> keys;
    for (const char* cap : {"z", "x", "c", "v"}) {
        auto key = lmtest::keyCap(ui, cap);
        ASSERT_TRUE(key) << cap;
        keys.push_back(key->convertPoint(key->bounds().center(), nullptr));
    }
    auto window = ui.window();
    std::shared_ptr<LMQuestionViewController> panel;
    bool underTheFinger = false;
    for (int i = 0, seen = 0; i < 60 && seen < 4; ++i) {
        const ui::Point p = keys[size_t(i) % keys.size()];
        if ((panel = Client::panel())) {
            ++seen;
            auto hit = window->hitTest(p);
            underTheFinger = underTheFinger || (hit && hit->isDescendantOf(panel->view().get()));
        }
        window->tap(p);
        if (!panel && i >= 2)
            client.teacherSays({{"type", "question"}, {"questionId", "q-typing"}, {"questionContent", {{"num", 4}, {"answers", {"一", "二", "三", "四"}}}}});
        for (int frame = 0; frame < GetParam(); ++frame) {
            advance(kFrame);
            loop().runUntilIdle();
        }
    }
    ASSERT_TRUE(panel) << ui.dumpTree();
    EXPECT_TRUE(underTheFinger) << "the panel came up under the typing finger";
    EXPECT_EQ(Client::panel(), panel) << "退出答题 was tapped unseen";
    EXPECT_EQ(panel->status.get(), LMQuestionStatus::Answering);
}

INSTANTIATE_TEST_SUITE_P(Frames, DemoLiveTypingTest, ::testing::Values(9, 12, 15, 18, 21, 24, 27, 28));

// The quit alert fading out after 取消 takes every touch: a tap 0.15 s later and away from its
// buttons reaches nothing under it.
TEST_F(DemoLiveTapsTest, TheLiveAlertFadingOutTakesEveryTouch)
{
    ASSERT_TRUE(client.leavingTheClass()) << ui.dumpTree();
    auto panel = Client::panel();
    ASSERT_TRUE(panel);
    // The lowest option, clear of the alert's box.
    auto option = Client::optionPicked(*panel, 4);
    ASSERT_TRUE(option);
    const ui::Point p = option->convertPoint(option->bounds().center(), nullptr);
    ASSERT_TRUE(ui.tap(client.liveAlertButton("取消")));
    EXPECT_FALSE(ui.tapAtAfter(0.15, p));
    ASSERT_TRUE(client.settle());
    EXPECT_FALSE(Client::optionPicked(*panel)) << ui.dumpTree();
    ASSERT_TRUE(ui.tapAt(p));
    ASSERT_TRUE(client.settle());
    EXPECT_EQ(Client::optionPicked(*panel), option) << "once it has gone, the same tap picks the option";
}
