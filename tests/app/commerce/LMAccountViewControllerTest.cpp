#include "app/Classes/Session/WUser.h"
#include "app/commerce/LMAccountView.h"
#include "app/commerce/LMAccountViewController.h"

#include "app/commerce/LMRecordHeaderCellItem.h"
#include "app/kit/UIView+Sizes.h"
#include "platform/ui/ProgressHUD.h"
#include "testing/CommerceTestSupport.h"

using namespace commercetest;
using lmdemo::Reply;

namespace {

class LMAccountViewControllerTest : public CommerceScreenTest {
protected:
    void SetUp() override
    {
        // Set before CommerceScreenTest::SetUp, so it is in place when the base setup runs.
        stubbedRoutes = {"lm://recharge", "lm://login"};
        CommerceScreenTest::SetUp();
        WUser::sharedInstance()->setUserID(core::Json("20260001"));
        // Each type has its records; type 0 answers after recharge.delay real seconds.
        server.route("GET", "course", apiPath("user/goldCoinRecord.json"), [this](const lmdemo::RecordedRequest& r) {
            // The type parameter picks the reply: "0" gets rechargeReply, and anything else gets
            // buyReply.
            Reply reply = Reply::json(r.param("type") == "0" ? rechargeReply : buyReply);
            // When holdRecharges is set, recharge answers wait on the server until
            // server.release().
            if (r.param("type") == "0" && holdRecharges)
                reply.holdAfter = 0;
            // Incremented from the server's handler, so the field is atomic.
            ++answered;
            return reply;
        });
    }
    std::shared_ptr<LMAccountViewController> open()
    {
        manager();
        URLAction::open("lm://account");
        // Waits for the first record load before letting the frames go idle.
        ui.playFramesUntil([&] { return answered >= 1; });
        ui.playFramesUntilIdle();
        return top<LMAccountViewController>();
    }
    // The header row's title and the records' coin texts as the list holds them.
    static std::vector<std::string> shown(const LMAccountViewController& screen)
    {
        std::vector<std::string> out;
        for (const auto& section : screen.items())
            for (const auto& item : section->items) {
                // Casting picks out the header and record items; other item kinds are skipped.
                if (auto header = std::dynamic_pointer_cast<LMRecordHeaderCellItem>(item))
                    out.push_back(header->title);
                else if (auto record = std::dynamic_pointer_cast<LMRecordCellItem>(item))
                    out.push_back(std::to_string(record->coinNum));
            }
        return out;
    }
    void waitForAnswers(int count)
    {
        ui.playFramesUntil([&] { return answered >= count; });
        ui.playFramesUntilIdle();
    }

    core::Json rechargeReply{{"data", core::Json::array()}};
    // A single consumption record of 68 coins.
    core::Json buyReply{{"data", {{{"coinNum", 68}, {"time", 1764649800000}}}}};
    std::atomic<bool> holdRecharges = false;
    std::atomic<int> answered = 0;
};

} // namespace

TEST_F(LMAccountViewControllerTest, OpensOnTheRechargeTabAndSwitchesToConsumptions)
{
    auto screen = open();
    ASSERT_TRUE(screen);
    // The recharge reply is an empty array, so only the header row "充值" is listed.
    EXPECT_EQ(shown(*screen), std::vector<std::string>{"充值"});
    // The balance card and the tabs share one header above the records.
    auto tabs = lmtest::viewIn<LMAccountSectionView>(screen->view());
    ASSERT_TRUE(tabs);
    // The header starts at y 64 and is 306 high, so the table's top is at 64 + 306 = 370.
    EXPECT_EQ(tabs->superview()->frame(), (ui::Rect{0, 64, 375, 306}));
    EXPECT_EQ(Sizes::top(*screen->tableView()), 64 + 306);
    EXPECT_TRUE(tabs->rechargeButton()->isSelected());
    EXPECT_EQ(Sizes::centerX(*tabs->bottomLine()), Sizes::centerX(*tabs->rechargeButton()));

    // A tab takes a tap anywhere in its half of the bar, not only on its title.
    const ui::Rect bar = tabs->convertRect(tabs->bounds(), nullptr);
    // 55% of the bar's width is past its middle, in the consumption half, and 4 points down, which
    // is away from the title text.
    ASSERT_TRUE(ui.tapAt({bar.x() + bar.width() * 0.55, bar.y() + 4}));
    // Switching tabs asks for type 1, which is the second answer.
    waitForAnswers(2);
    EXPECT_TRUE(tabs->buyButton()->isSelected());
    EXPECT_FALSE(tabs->rechargeButton()->isSelected());
    EXPECT_EQ(Sizes::centerX(*tabs->bottomLine()), Sizes::centerX(*tabs->buyButton()));
    EXPECT_EQ(shown(*screen), (std::vector<std::string>{"消费", "68"}));
    EXPECT_TRUE(ui.findText("68学习币"));
    EXPECT_EQ(server.requests("course", apiPath("user/goldCoinRecord.json")).back().param("type"), "1");

    EXPECT_LT(Sizes::width(*tabs->bottomLine()), 80) << "the indicator stays the width of the title";
    advance(0.6);
    // Near the bar's bottom-left corner, inside the recharge half; this third load returns the
    // empty recharge list again.
    ASSERT_TRUE(ui.tapAt({bar.x() + 6, bar.maxY() - 6}));
    waitForAnswers(3);
    EXPECT_TRUE(tabs->rechargeButton()->isSelected());
    EXPECT_EQ(shown(*screen), std::vector<std::string>{"充值"});

    // A type the tabs do not know changes nothing.
    tabs->setType(7);
    EXPECT_TRUE(tabs->rechargeButton()->isSelected());
}

TEST_F(LMAccountViewControllerTest, SignedOutTheBalanceAsksToSignInAndShowsOnceSignedIn)
{
    // Signed out before the screen opens.
    WUser::sharedInstance()->setUserID(std::nullopt);
    auto screen = open();
    ASSERT_TRUE(screen);
    auto panel = lmtest::viewIn<LMAccountView>(screen->view());
    EXPECT_TRUE(ui.findText("请先登录"));
    // Signed out, the balance label shows the sign-in prompt instead of a zero balance.
    EXPECT_FALSE(ui.findText("0学习币"));
    EXPECT_EQ(panel->rechargeButton()->currentTitle(), "登录");
    ASSERT_TRUE(ui.tap(panel->rechargeButton()));
    ui.playFramesUntilIdle();
    ASSERT_EQ(catalogtest::RouteTarget::opened.size(), 1u);
    EXPECT_EQ(catalogtest::RouteTarget::opened[0].first, "lm://login");

    // Signed in, the balance is read again.
    balance(core::Json{{"data", {{"balance", 30}}}});
    // Signing in triggers a new balance read, and the label shows 30 coins once it arrives.
    WUser::sharedInstance()->setUserID(core::Json("20260001"));
    EXPECT_TRUE(ui.playFramesUntil([&] { return panel->moneyLabel()->text() == "30学习币"; }));
    EXPECT_EQ(panel->rechargeButton()->currentTitle(), "充值");
}

TEST_F(LMAccountViewControllerTest, ABalanceChangeReloadsTheTabAndTheRechargeButtonOpensRecharge)
{
    auto screen = open();
    // Recharge now returns one record of 50. Changing the coin reloads the current recharge tab,
    // which is the second answer.
    rechargeReply = {{"data", {{{"coinNum", 50}, {"time", 1764563400000}}}}};
    LMAccountManager::sharedInstance()->setCoin(178);
    waitForAnswers(2);
    EXPECT_EQ(shown(*screen), (std::vector<std::string>{"充值", "50"}));
    EXPECT_TRUE(ui.findText("50学习币"));
    // Both the record's "50学习币" and the new balance "178学习币" are on screen.
    EXPECT_TRUE(ui.findText("178学习币"));

    ASSERT_TRUE(ui.tap(lmtest::viewIn<LMAccountView>(screen->view())->rechargeButton()));
    ui.playFramesUntilIdle();
    ASSERT_EQ(catalogtest::RouteTarget::opened.size(), 1u);
    EXPECT_EQ(catalogtest::RouteTarget::opened[0].first, "lm://recharge");
    // The recharge route is opened with an empty query.
    EXPECT_TRUE(catalogtest::RouteTarget::opened[0].second.empty());
}

TEST_F(LMAccountViewControllerTest, AReplyForTheTabLeftBehindIsDropped)
{
    auto screen = open();
    rechargeReply = {{"data", {{{"coinNum", 50}, {"time", 1764563400000}}}}};
    // The next recharge answer is held on the server.
    holdRecharges = true;
    LMAccountManager::sharedInstance()->setCoin(1); // reloads the recharge tab, held by the server
    ASSERT_TRUE(ui.playFramesUntil([&] { return answered == 2; }));
    // Switches to consumptions while the recharge reply is still held.
    ASSERT_TRUE(ui.tap(lmtest::viewIn<LMAccountSectionView>(screen->view())->buyButton()));
    const std::vector<std::string> consumptions{"消费", "68"};
    ASSERT_TRUE(ui.playFramesUntil([&] { return shown(*screen) == consumptions; }));

    // The recharge reply comes last.
    server.release();
    ui.playFramesUntilIdle();
    // The late recharge reply is ignored because the consumption tab is now showing.
    EXPECT_EQ(shown(*screen), consumptions);
}

TEST_F(LMAccountViewControllerTest, AFailedLoadShowsItsErrorOverTheHeaderRow)
{
    // The error reply leaves the list at just its header row, and the HUD shows the fixed network
    // message, not the server's error text.
    rechargeReply = {{"error", "未登录"}};
    auto screen = open();
    EXPECT_EQ(shown(*screen), std::vector<std::string>{"充值"});
    auto hud = ui::ProgressHUD::HUDForView(screen->view());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->detailsLabelText(), "网络不好，请稍后再试");
}
