/*
 * Carries out the failure and thread checks behind the LM_VERIFY macros, passing the thread
 * questions on to RunLoop and DispatchQueue.
 */
#include "platform/core/Assert.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"

namespace core::detail {

void verifyFailed(const char* condition, const char* file, int line, const char* function)
{
    std::fprintf(stderr, "%s:%d: %s: check failed: %s\n", file, line, function, condition);
    // Flushed before abort so the message is not lost with the process.
    std::fflush(stderr);
    std::abort();
}

bool isMainThread()
{
    return RunLoop::isMainThread();
}

bool isCurrentQueue(const DispatchQueue& queue)
{
    return queue.isCurrent();
}

} // namespace core::detail
