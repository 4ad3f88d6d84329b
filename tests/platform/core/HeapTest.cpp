#include <atomic>
#include <memory>

#include "platform/core/Dispatch.h"
#include "platform/core/Heap.h"
#include "testing/Fresh.h"

namespace {

// Runs the trims handed to it there and then, on the main thread, and counts them.
class CountedTrims final : public core::DispatchQueue {
public:
    CountedTrims() : DispatchQueue("test.trims") {}
    void async(Task task) override
    {
        ++handed;
        task();
    }
    bool isCurrent() const override { return false; }
    std::atomic<int> handed = 0;
};

class HeapTest : public lmtest::Fresh {};

TEST_F(HeapTest, TrimsAskedWithinTheIntervalGiveOneAtOnceAndOneOwedAtItsEnd)
{
    auto trims = std::make_shared<CountedTrims>();
    core::setHeapTrimQueue(trims);
    core::releaseFreeHeapSoon();
    core::releaseFreeHeapSoon();
    EXPECT_EQ(trims->handed, 1);
    advance(10);
    for (int i = 0; i < 3; ++i)
        core::releaseFreeHeapSoon();
    advance(19.9);
    EXPECT_EQ(trims->handed, 1) << "the owed trim waits for the interval's end; asks meanwhile add none";
    EXPECT_EQ(loop().pendingTimerCount(), 1u);
    advance(0.1);
    EXPECT_EQ(trims->handed, 2);

    // The owed trim began the next interval: an ask within it is owed again, at its end.
    advance(1);
    core::releaseFreeHeapSoon();
    advance(28.9);
    EXPECT_EQ(trims->handed, 2);
    advance(0.1);
    EXPECT_EQ(trims->handed, 3);
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

} // namespace
