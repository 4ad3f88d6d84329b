#include "testing/DemoWorldFixture.h"

// Every recharge the records hold is a package the store sells, or several of one shown as
// such, as a purchase of several is; the message of the latest names its coins.
TEST_F(DemoWorldTest, EveryRechargeIsWhatTheStoreSells)
{
    std::map<std::string, int> packages; // title -> coins
    std::map<std::string, std::string> identifiers;
    const Json coins = lmdemo::readDataFile(lmdemo::DemoPlatform::defaultDataDir() / "coins.json");
    for (const auto& product : core::asArray(core::at(coins, "products"))) {
        packages[core::asText(product["title"])] = core::asInt(product["coins"]);
        identifiers[core::asText(product["title"])] = core::asText(product["id"]);
    }
    for (const auto& product : demo.coins().products())
        EXPECT_TRUE(packages.count(product.localizedTitle)) << product.localizedTitle;
    ASSERT_TRUE(demo.coins().creditPurchase("demo-several", identifiers.at("30学习币"), 2));
    signIn();
    const Json records = core::at(course("user/goldCoinRecord.json", {{"type", "0"}}), "data");
    ASSERT_GE(records.size(), 5u);
    EXPECT_EQ(core::asText(records[0]["text"]), "充值 30学习币×2");
    static const std::regex several("充值 (\\S+)×(\\d+)");
    for (const auto& record : records) {
        const int coins = core::asInt(record["coinNum"]);
        const std::string text = core::asText(record["text"]);
        SCOPED_TRACE(text + " " + std::to_string(coins));
        std::smatch sum;
        if (std::regex_match(text, sum, several)) {
            ASSERT_TRUE(packages.count(sum[1]));
            EXPECT_EQ(packages[sum[1]] * std::stoi(sum[2]), coins);
        } else {
            EXPECT_EQ(text, "充值");
            EXPECT_TRUE(std::any_of(packages.begin(), packages.end(), [&](const auto& p) { return p.second == coins; })) << "no package of it";
        }
    }
}
