#pragma once

#include <cstdint>
#include <memory>

namespace ui {

class View;

// Makes a view modal for touches: while the grab lives and the view is in a window, a touch that
// begins in that window outside the view goes nowhere, and one that begins on it reaches only
// the view and its subviews (no recognizer of a view around it). An alert drawn inside a screen
// holds one, so the bars and lists around it wait until it goes.
//   m_grab = std::make_unique<TouchGrab>(self);   // shown
//   m_grab.reset();                               // gone
// The newest live grab of a window wins. Main thread only; destroying it lets touches through.
class TouchGrab {
public:
    explicit TouchGrab(const std::shared_ptr<View>& view);
    ~TouchGrab();
    TouchGrab(const TouchGrab&) = delete;
    TouchGrab& operator=(const TouchGrab&) = delete;

    // The view that holds the newest grab among those in window, or null.
    static std::shared_ptr<View> grabbingView(const View& window);

private:
    uint64_t m_id;
};

} // namespace ui
