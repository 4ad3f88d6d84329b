#pragma once

// The ways a person leaves the screen on top: its back button, a drag from the window's left
// edge, Escape on the desktop keyboard; or staying put.

#include <sstream>
#include <string>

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

// A way's name, for test names and traces.
inline const char* leaveName(Leave how)
{
    switch (how) {
    case Leave::Back:
        return "Back";
    case Leave::EdgeDrag:
        return "EdgeDrag";
    case Leave::Escape:
        return "Escape";
    case Leave::Stay:
        break;
    }
    return "Stay";
}

// A way taken some seconds after a hint shows, as a test's name: "0_8s_EdgeDrag".
inline std::string leaveCaseName(double at, Leave how)
{
    std::ostringstream name;
    name << at << "s_" << leaveName(how);
    std::string text = name.str();
    for (char& c : text)
        if (c == '.')
            c = '_';
    return text;
}

} // namespace lmtest
