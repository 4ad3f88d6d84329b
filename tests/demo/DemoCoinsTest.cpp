/*
 * Checks coin handling on the demo platform through the account manager: sign-in, a purchase
 * credited once, spending by debit, and refusal of an unknown receipt. The fixture's two helpers
 * turn the manager's callback-style calls into plain return values by holding the test clock until
 * the callback has run. The steps share one signed-in account, so each expected balance follows
 * from the one before it: 1280, then 1310, then 1242.
 */
#include "demo/DemoCoins.h"

#include "app/Classes/AuthServer/PZAuthServer.h"
#include "app/account/PZLoginViewController.h"
#include "app/commerce/LMAccountManager.h"
#include "demo/DemoPlatform.h"
#include "platform/store/Storefront.h"
#include "testing/Fresh.h"

namespace {

class DemoCoinsTest : public lmtest::Fresh {
protected:
    // The optional tells "callback not yet run" apart from "ran with no records", so a record list
    // that is empty still ends the wait.
    std::vector<std::string> recordCoins(uint64_t type)
    {
        std::optional<std::vector<std::string>> out;
        LMAccountManager::sharedInstance()->getRecordWithType(type, [&](const auto& records, auto&) {
            out.emplace();
            for (const auto& r : records)
                out->push_back(std::to_string(r->coinNum));
        });
        holdClockUntil([&] { return out.has_value(); });
        return *out;
    }
    int readBalance()
    {
        bool done = false;
        // coin() is read only after the update callback has fired, so the value returned follows
        // that refresh.
        LMAccountManager::sharedInstance()->updateAccountWithBlock([&] { done = true; });
        holdClockUntil([&] { return done; });
        return LMAccountManager::sharedInstance()->coin();
    }
};

} // namespace

TEST_F(DemoCoinsTest, APurchaseOnTheDemoPlatformIsCreditedOnceAndSignUpsSpend)
{
    lmdemo::DemoPlatform demo;
    demo.start();
    const auto learner = demo.learner();
    auto manager = LMAccountManager::sharedInstance();
    // The list must be fully loaded before front() and at(2) index into it.
    holdClockUntil([&] { return manager->products().size() == 6; });
    EXPECT_EQ(manager->products().front().localizedTitle, "1学习币");
    EXPECT_EQ(readBalance(), 0) << "signed out";

    ASSERT_FALSE(PZAuthServer::sharedInstance()->loginWithUserName(learner.mail, learner.password));
    PZLoginViewController::loadUserStatus(); // announces the sign-in
    // The demo learner starts with 1280 once signed in. The purchase of product 2 must add 30 to
    // reach 1310.
    holdClockUntil([&] { return manager->coin() == 1280; });

    std::vector<LMPurchaseOutcome::Kind> outcomes;
    // s must stay alive until the end of the test, or the outcomes stop being recorded.
    core::Subscription s = manager->purchaseOutcomes().subscribe([&](const LMPurchaseOutcome& o) { outcomes.push_back(o.kind); });
    manager->recharge(manager->products().at(2));
    // The recharge's queued work runs first, so the clock advance below reaches a pending
    // purchase.
    loop().runUntilIdle();
    advance(1.5); // the demo learner confirms
    holdClockUntil([&] { return !outcomes.empty(); });
    EXPECT_EQ(outcomes, std::vector{LMPurchaseOutcome::Verified});
    EXPECT_EQ(manager->coin(), 1310);
    EXPECT_EQ(recordCoins(0).front(), "30");

    // The same purchase checked again is not paid twice.
    const auto receipt = store::appStoreReceipt();
    std::optional<bool> accepted;
    manager->verifyReceipt(receipt, [&](bool ok) { accepted = ok; });
    holdClockUntil([&] { return accepted.has_value(); });
    EXPECT_TRUE(*accepted);
    EXPECT_EQ(readBalance(), 1310);

    // 1311 is one more than the balance of 1310 and is refused. Zero is refused too, and 68 leaves
    // 1310 − 68 = 1242.
    EXPECT_FALSE(demo.coins().debit(1311, "报名"));
    EXPECT_FALSE(demo.coins().debit(0, "报名"));
    EXPECT_TRUE(demo.coins().debit(68, "报名《高考数学压轴题专项突破》"));
    EXPECT_EQ(readBalance(), 1242);
    // The spend shows in type 1 records, just as the purchase's 30 showed in type 0.
    EXPECT_EQ(recordCoins(1).front(), "68");

    // A receipt the store never made is refused.
    accepted.reset();
    manager->verifyReceipt(std::string(R"({"inApp":[{"transactionId":"forged","productId":"com.sorvik.morvane.six","quantity":1}]})"),
                           [&](bool ok) { accepted = ok; });
    holdClockUntil([&] { return accepted.has_value(); });
    EXPECT_FALSE(*accepted);
    EXPECT_EQ(readBalance(), 1242);
}
