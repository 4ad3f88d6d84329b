#pragma once

// The ways a person leaves the screen on top: its back button, a drag from the window's left
// edge, Escape on the desktop keyboard; or staying put.

#include "platform/ui/DisplayInput.h"
#include "testing/UIDriver.h"

namespace lmtest {

enum class Leave { Back, EdgeDrag, Escape, Stay };

// False when the way was not taken (no back button, the drag or the key not taken).
inline bool leaveScreen(UIDriver& ui, Leave how)
{
    switch (how) {
    case Leave::Back:
        return ui.tapBack();
    case Leave::EdgeDrag:
        return ui.drag({5, 300}, {360, 300});
    case Leave::Escape:
        return ui::DisplayInput(2).key(ui::DisplayKey::Escape);
    case Leave::Stay:
        break;
    }
    return true;
}

} // namespace lmtest
