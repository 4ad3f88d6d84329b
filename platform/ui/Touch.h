#pragma once

#include <memory>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"

namespace ui {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, from touch-down to lift or cancel. Made by the window that routes
// injected touches; readers see its phase, its positions and the view it began on.
class Touch {
public:
    TouchPhase phase() const { return m_phase; }
    // In a view's coordinates (null: the window's).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    std::shared_ptr<View> view() const { return m_view.lock(); }
    std::shared_ptr<Window> window() const { return m_window.lock(); }
    int tapCount() const { return m_tapCount; }
    core::Seconds timestamp() const { return m_timestamp; }
    int identifier() const { return m_id; }
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_recognizers; }

private:
    friend class Window;
    TouchPhase m_phase = TouchPhase::Began;
    Point m_location, m_previous, m_start; // window coordinates
    std::weak_ptr<View> m_view;
    std::weak_ptr<Window> m_window;
    int m_tapCount = 1;
    core::Seconds m_timestamp = 0;
    int m_id = 0;
    bool m_deliverToView = true;
    std::vector<std::shared_ptr<GestureRecognizer>> m_recognizers;
};

class Event {
public:
    const TouchSet& allTouches() const { return m_touches; }
    core::Seconds timestamp() const { return m_timestamp; }

private:
    friend class Window;
    TouchSet m_touches;
    core::Seconds m_timestamp = 0;
};

} // namespace ui
