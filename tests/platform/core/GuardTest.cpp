/*
 * Checks that guarded() runs a callback only while its weakly held owner lives and keeps the owner
 * alive for the length of each call, and that a repeating timer wrapped this way stops once its
 * owner is gone.
 */
#include <memory>

#include "platform/core/Guard.h"
#include "platform/core/RunLoop.h"
#include "testing/Fresh.h"

using namespace core;

class GuardTest : public lmtest::Fresh {};

namespace {
struct Page {
    int turns = 0;
};
} // namespace

TEST_F(GuardTest, CallsRunWhileTheOwnerLivesAndKeepItForTheLengthOfTheCall)
{
    auto page = std::make_shared<Page>();
    std::weak_ptr<Page> weak = page;
    std::shared_ptr<Page>* holder = &page;
    bool aliveInside = false;
    // The call drops the last outside reference to its owner, as a button closing its screen does.
    auto close = guarded(weak, [&](Page& p, int by) {
        holder->reset();
        p.turns += by;
        aliveInside = !weak.expired();
    });
    // The owner survives holder->reset() inside the call, since aliveInside comes out true, and
    // dies only after the call returns.
    close(2);
    EXPECT_TRUE(aliveInside);
    EXPECT_TRUE(weak.expired());
    close(3); // a no-op now
}

TEST_F(GuardTest, ARepeatingTimerStopsOnceItsOwnerIsGone)
{
    auto page = std::make_shared<Page>();
    // The callback captures a raw pointer rather than the shared_ptr, so it adds no reference of
    // its own.
    auto timer = Timer::schedule(4.5, true, guarded(page, [raw = page.get()](Timer&) { ++raw->turns; }));
    // Fires at 4.5 and 9.0; the next would fall at 13.5, which the later advance reaches only
    // after the page is gone.
    advance(9.1);
    EXPECT_EQ(page->turns, 2);
    page.reset();
    advance(4.5);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}
