#include "platform/ui/Pasteboard.h"

#include <mutex>

#include "platform/core/ProcessState.h"

namespace ui {

Pasteboard& Pasteboard::general()
{
    static Pasteboard board;
    static std::once_flag resetHook;
    std::call_once(resetHook, [] { core::ProcessState::onReset([] { board = Pasteboard(); }); });
    return board;
}

} // namespace ui
