#include "platform/core/PendingWork.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace core {

namespace {
// The counts are read on every turn of a wait; the labels only when one gives up. The screen's
// work and the background's are counted apart, so neither is a difference of two moving counts.
std::atomic<int> g_screen = 0;
std::atomic<int> g_background = 0;

std::atomic<int>& counter(bool background)
{
    return background ? g_background : g_screen;
}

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

PendingWork::Handle begin(Label label, bool background)
{
    auto& o = out();
    uint64_t id = 0;
    {
        std::lock_guard g(o.mutex);
        id = o.next++;
        o.labels.emplace(id, std::move(label));
    }
    counter(background).fetch_add(1);
    return PendingWork::Handle(nullptr, [id, background](void*) {
        auto& o = out();
        {
            std::lock_guard g(o.mutex);
            o.labels.erase(id);
        }
        counter(background).fetch_sub(1);
    });
}
} // namespace

PendingWork::Handle PendingWork::start(std::string label) { return begin({nullptr, std::move(label)}, false); }

PendingWork::Handle PendingWork::start(const char* kind) { return begin({kind, {}}, false); }

PendingWork::Handle PendingWork::startInBackground(std::string label) { return begin({nullptr, std::move(label)}, true); }

int PendingWork::count()
{
    return g_screen.load() + g_background.load();
}

int PendingWork::countForScreen()
{
    return g_screen.load();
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
