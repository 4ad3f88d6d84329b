#pragma once

#include "demo/LoopbackServer.h"
#include "platform/core/PendingWork.h"
#include "platform/core/RunLoop.h"

namespace lmtest {

// Replies a loopback host holds end when the client gives up, on the loop's clock. Waits in real
// time until every piece of work still out is one the host holds (the rest came back), then moves
// the clock by giveUp, past the client's time-out, and lets the abandoned replies go. False when
// the host never held a reply or other work never ended.
//   server.injectFault("course", Fault::stall());  ... ;  ASSERT_TRUE(outwaitHeldReplies(server, 1));
inline bool outwaitHeldReplies(lmdemo::LoopbackServer& server, core::Seconds giveUp, core::Seconds watchdog = 10)
{
    auto& loop = core::RunLoop::main();
    const bool onlyHeld = loop.runUntil([&] {
        const size_t held = server.heldReplies();
        return held > 0 && size_t(core::PendingWork::count()) <= held;
    }, watchdog);
    if (!onlyHeld)
        return false;
    loop.advance(giveUp);
    server.release();
    return loop.runUntil([&] { return server.heldReplies() == 0; }, watchdog);
}

} // namespace lmtest
