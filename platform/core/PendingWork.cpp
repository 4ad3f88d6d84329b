#include "platform/core/PendingWork.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace core {

namespace {
// The count is read on every turn of a wait; the labels only when one gives up.
std::atomic<int> g_pending = 0;

struct Label {
    const char* kind = nullptr; // a literal, or else the words made for this work
    std::string words;
};

struct Out {
    std::mutex mutex;
    uint64_t next = 0;
    std::map<uint64_t, Label> labels;
};

Out& out()
{
    static Out* theOut = new Out; // never destroyed: handles may end on workers during exit
    return *theOut;
}

PendingWork::Handle startLabelled(Label label)
{
    auto& o = out();
    uint64_t id = 0;
    {
        std::lock_guard g(o.mutex);
        id = o.next++;
        o.labels.emplace(id, std::move(label));
    }
    g_pending.fetch_add(1);
    return PendingWork::Handle(nullptr, [id](void*) {
        auto& o = out();
        {
            std::lock_guard g(o.mutex);
            o.labels.erase(id);
        }
        g_pending.fetch_sub(1);
    });
}

} // namespace

PendingWork::Handle PendingWork::start(std::string label) { return startLabelled({nullptr, std::move(label)}); }

PendingWork::Handle PendingWork::start(const char* kind) { return startLabelled({kind, {}}); }

int PendingWork::count()
{
    return g_pending.load();
}

std::vector<std::string> PendingWork::labels()
{
    auto& o = out();
    std::lock_guard g(o.mutex);
    std::vector<std::string> all;
    all.reserve(o.labels.size());
    for (const auto& [id, label] : o.labels)
        all.push_back(label.kind ? std::string(label.kind) : label.words);
    return all;
}

} // namespace core
