#pragma once

#include <functional>
#include <memory>

#include "platform/core/Dispatch.h"

// One long-lived thread that runs what it is handed, in order, for ever: the audio queue's
// thread, on which its completions are called.
//   WDAudioOperation::sharedThread().perform([] { ... }, false);
// perform may be called from any thread; waiting from the thread itself runs the task in place.
class WThread {
public:
    WThread();

    void perform(std::function<void()> task, bool waitUntilDone);
    bool isCurrent() const { return m_queue->isCurrent(); }

private:
    std::shared_ptr<core::DispatchQueue> m_queue;
};
