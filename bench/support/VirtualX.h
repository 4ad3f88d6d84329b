#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/DemoClient.h"
#include "platform/ui/sdl/DisplayWindow.h"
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

// The display window, which leaves the program running when closed; null, with the benchmark
// stopped and the reason given, when none opens.
inline std::unique_ptr<ui::DisplayWindow> openWindow(benchmark::State& state)
{
    std::string error;
    ui::DisplayWindow::Options options;
    options.onClose = [] {};
    auto display = ui::DisplayWindow::open(options, &error);
    if (!display)
        state.SkipWithError(("no window: " + error).c_str());
    return display;
}

// The window of a client signed in to the demo; null, with the benchmark stopped and the reason
// given, when the learner could not sign in or no window opens.
inline std::unique_ptr<ui::DisplayWindow> signedInWindow(benchmark::State& state, const SignedInClient& client)
{
    if (!client.ready) {
        state.SkipWithError("the demo learner could not sign in");
        return nullptr;
    }
    return openWindow(state);
}

} // namespace lmbench
