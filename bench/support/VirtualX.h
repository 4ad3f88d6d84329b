#pragma once

#include <cstdlib>
#include <string>

#include "testing/VirtualDisplay.h"

namespace lmbench {

// A virtual X server for the whole program, named in DISPLAY for the windows it opens; the reason
// when there is none.
inline const std::string& startVirtualX()
{
    static lmtest::VirtualDisplay x;
    if (x.pid == 0 && x.failure.empty()) {
        x.start();
        if (x.failure.empty())
            setenv("DISPLAY", x.display.c_str(), 1);
    }
    return x.failure;
}

} // namespace lmbench
