#pragma once

#include <memory>
#include <string>
#include <vector>

namespace core {

// Counts work that will hand a result back to the main loop (a transfer, a decode, a label
// drawing), so "wait until idle" can include what runs off the main thread, and a wait that
// gives up can say what is still out.
//   auto pending = PendingWork::start("decode " + url);   // capture it in the task and in the result's post
// The work ends when the last copy of the handle is dropped, however the task ends. Any thread.
class PendingWork {
public:
    using Handle = std::shared_ptr<void>;
    // label says what the work is, in words a failing test can show ("GET https://host/path").
    static Handle start(std::string label);
    // The same for work labelled by its kind alone, with a literal: nothing is copied, since the
    // label is read only by a wait that gives up.
    static Handle start(const char* kind);
    // Work no screen waits for (a connection kept open in the background): out like any other
    // for a test's clock, which must not run ahead of it, but not for a wait for the screen.
    static Handle startInBackground(std::string label);
    // All work out.
    static int count();
    // The work out whose result a screen may show: all but the background's.
    static int countForScreen();
    // The labels of the work out now, oldest first.
    static std::vector<std::string> labels();
};

} // namespace core
