/*
 * Checks that Random repeats its draws after the same seed and keeps uniform below its bound. It
 * also checks that a source set by setSource decides every draw, even while an old source is being
 * replaced.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Random.h"
#include "testing/Fresh.h"

using namespace core;

class RandomTest : public lmtest::Fresh {};

TEST_F(RandomTest, ASeedRepeatsTheSequenceAndASourceDecidesEveryDraw)
{
    auto draw = [] {
        std::vector<uint32_t> v;
        for (int i = 0; i < 50; ++i)
            v.push_back(Random::uniform(10));
        return v;
    };
    Random::setSeed(7);
    const auto first = draw();
    Random::setSeed(7);
    EXPECT_EQ(draw(), first);
    for (auto n : first)
        EXPECT_LT(n, 10u);
    EXPECT_EQ(Random::uniform(0), 0u);

    uint64_t next = 0;
    Random::setSource([&] { return next; });
    EXPECT_EQ(Random::unit(), 0.0);
    next = ~uint64_t(0);
    EXPECT_LT(Random::unit(), 1.0);
    // With every bit set, uniform(2^31) gives its largest result, 2^31 - 1.
    EXPECT_EQ(Random::uniform(1u << 31), (1u << 31) - 1);
}

TEST_F(RandomTest, ASourceThatIsReplacedMayDrawAsItGoes)
{
    struct LastDraw {
        uint64_t* drawn;
        ~LastDraw() { *drawn = Random::next(); }
    };
    uint64_t drawn = 0;
    // Replacing this source destroys the lambda and its LastDraw, whose destructor draws; the test
    // expects that draw to come from the new source, 42.
    Random::setSource([last = std::make_shared<LastDraw>(&drawn)] { return uint64_t(1); });
    Random::setSource([] { return uint64_t(42); });
    EXPECT_EQ(drawn, 42u);
}
