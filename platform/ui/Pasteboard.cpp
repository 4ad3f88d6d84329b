#include "platform/ui/Pasteboard.h"

#include "platform/core/ProcessState.h"

namespace ui {

Pasteboard& Pasteboard::general() { return core::ProcessLocal<Pasteboard>::get(); }

} // namespace ui
