/*
 * Checks that a Lifetime ends its subscriptions newest first, may be cleared from inside a
 * delivery to one of them, and afterwards takes new ones and ends them when destroyed.
 */
#include <memory>
#include <vector>

#include "platform/core/Lifetime.h"
#include "platform/core/Signal.h"
#include "testing/Fresh.h"

using namespace core;

class LifetimeTest : public lmtest::Fresh {};

TEST_F(LifetimeTest, EndsItsSubscriptionsNewestFirstEvenFromInsideADelivery)
{
    std::vector<int> ended;
    Subject<int> src;
    auto lifetime = std::make_unique<Lifetime>();
    for (int i = 0; i < 3; ++i)
        *lifetime += Subscription([&ended, i] { ended.push_back(i); });
    *lifetime += src.subscribe([&](int) { lifetime->clear(); }); // ending from inside a delivery
    src.sendNext(0);
    EXPECT_EQ(ended, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(lifetime->size(), 0u);

    *lifetime += Subscription([&ended] { ended.push_back(7); });
    lifetime.reset();
    EXPECT_EQ(ended, (std::vector<int>{2, 1, 0, 7}));
}
