#include "platform/core/PendingWork.h"

#include <atomic>

namespace core {

namespace {
std::atomic<int> g_pending = 0;
}

PendingWork::Handle PendingWork::start()
{
    g_pending.fetch_add(1);
    return Handle(nullptr, [](void*) { g_pending.fetch_sub(1); });
}

int PendingWork::count()
{
    return g_pending.load();
}

} // namespace core
