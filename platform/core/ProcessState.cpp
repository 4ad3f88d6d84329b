#include "platform/core/ProcessState.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace core {

namespace {
// Never destroyed, like the values they list: a worker thread may still make its first value
// while the process exits.
std::mutex& lock()
{
    static auto* m = new std::mutex;
    return *m;
}
std::vector<detail::ProcessSlot*>& slots()
{
    static auto* s = new std::vector<detail::ProcessSlot*>;
    return *s;
}

// Dependents before their dependencies; among slots the graph leaves unordered, by type name, so
// the order never hangs on which value happened to be used first.
std::vector<detail::ProcessSlot*> resetOrder(const std::vector<detail::ProcessSlot*>& all)
{
    std::map<const detail::ProcessSlot*, size_t> dependents;
    for (auto* s : all)
        for (auto* d : s->dependencies)
            if (d->registered)
                ++dependents[d];
    auto byName = [](const detail::ProcessSlot* a, const detail::ProcessSlot* b) {
        return std::strcmp(a->type->name(), b->type->name()) < 0;
    };
    std::vector<detail::ProcessSlot*> ready;
    for (auto* s : all)
        if (!dependents[s])
            ready.push_back(s);
    std::vector<detail::ProcessSlot*> order;
    while (!ready.empty()) {
        auto next = std::min_element(ready.begin(), ready.end(), byName);
        auto* s = *next;
        ready.erase(next);
        order.push_back(s);
        for (auto* d : s->dependencies)
            if (d->registered && --dependents[d] == 0)
                ready.push_back(d);
    }
    if (order.size() != all.size()) {
        std::fputs("process state: dependency cycle\n", stderr);
        std::abort();
    }
    return order;
}
} // namespace

void detail::registerProcessSlot(ProcessSlot& slot)
{
    std::lock_guard g(lock());
    if (slot.registered) {
        std::fprintf(stderr, "process state: %s declared twice\n", slot.type->name());
        std::abort();
    }
    slot.registered = true;
    slots().push_back(&slot);
}

void ProcessState::resetAll()
{
    std::vector<detail::ProcessSlot*> order;
    {
        std::lock_guard g(lock());
        order = resetOrder(slots());
    }
    for (auto* s : order)
        s->reset();
}

} // namespace core
