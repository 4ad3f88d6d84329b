#pragma once

#include <memory>

namespace core {

// Counts work that will hand a result back to the main loop (a transfer, a decode, a label
// drawing), so "wait until idle" can include what runs off the main thread.
//   auto pending = PendingWork::start();   // capture it in the task and in the result's post
// The work ends when the last copy of the handle is dropped, however the task ends.
class PendingWork {
public:
    using Handle = std::shared_ptr<void>;
    static Handle start();
    static int count();
};

} // namespace core
