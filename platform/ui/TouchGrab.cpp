#include "platform/ui/TouchGrab.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/core/Assert.h"
#include "platform/core/ProcessState.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
struct Grabs {
    std::vector<std::pair<uint64_t, std::weak_ptr<View>>> live; // oldest first
};
// Not reset with the process state: a grab that outlives a reset must not erase a newer one.
uint64_t g_grabSeq = 0;
Grabs& grabs()
{
    return core::ProcessLocal<Grabs>::get();
}
} // namespace

TouchGrab::TouchGrab(const std::shared_ptr<View>& view)
{
    LM_ASSERT_MAIN();
    m_id = ++g_grabSeq;
    grabs().live.emplace_back(m_id, view);
}

TouchGrab::~TouchGrab()
{
    std::erase_if(grabs().live, [this](const auto& grab) { return grab.first == m_id; });
}

std::shared_ptr<View> TouchGrab::grabbingView(const View& window)
{
    LM_ASSERT_MAIN();
    const auto& live = grabs().live;
    for (auto it = live.rbegin(); it != live.rend(); ++it)
        if (auto view = it->second.lock(); view && view->window().get() == &window && !view->isHidden())
            return view;
    return nullptr;
}

} // namespace ui
