#pragma once

#include "demo/LoopbackServer.h"
#include "testing/TestTime.h"

namespace lmtest {

// Whether the host holds a reply and nothing but the transfers of the requests it holds is out:
// no decode, drawing or parse, and no transfer the host is still answering, is mistaken for a
// held reply.
inline bool onlyHeldRepliesOut(lmdemo::LoopbackServer& server)
{
    const auto held = server.heldRequests();
    return !held.empty() && TestTime::onlyTransfersOf(held);
}

// When nothing but held replies is out, moves the clock by giveUp, past the client's time-out,
// and lets the host drop them; false, with the clock kept, otherwise. A first small step lets
// work posted meanwhile start a request, whose own time-out then falls after the held ones'.
// Only the replies held before the clock moved are let go: a request that timers sent while it
// moved is still waiting for its reply, and a stalled host holds that one in its turn.
inline bool giveUpOnHeldReplies(lmdemo::LoopbackServer& server, core::Seconds giveUp)
{
    constexpr core::Seconds kStep = 0.01;
    if (!onlyHeldRepliesOut(server))
        return false;
    const uint64_t given = server.markArrivals();
    TestTime::advance(kStep);
    if (!onlyHeldRepliesOut(server))
        return false;
    TestTime::advance(giveUp - kStep);
    server.release(given);
    return true;
}

// Replies a loopback host holds end when the client gives up, on the loop's clock. Waits in real
// time, the clock still, until every piece of work still out is one the host holds (the rest came
// back), gives them up, and waits until the host let them go. False when the host never held a
// reply or other work never ended.
//   server.injectFault("course", Fault::stall());  ... ;  ASSERT_TRUE(outwaitHeldReplies(server, 1));
inline bool outwaitHeldReplies(lmdemo::LoopbackServer& server, core::Seconds giveUp, core::Seconds watchdog = 10)
{
    if (!TestTime::holdClockUntil([&] { return giveUpOnHeldReplies(server, giveUp); }, watchdog))
        return false;
    return TestTime::holdClockUntil([&] { return server.releasedRepliesStillHeld() == 0; }, watchdog);
}

} // namespace lmtest
