#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"

namespace ui {

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };
inline constexpr GestureState GestureRecognized = GestureState::Ended;

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) { return false; }
};

// Turns the touches of a view (and its subviews) into a gesture with a state machine:
// Possible -> Began -> Changed... -> Ended/Cancelled for continuous gestures, Possible ->
// Ended (recognized) or Failed for discrete ones. Actions run on Began, Changed, Ended and
// Cancelled. While one recognizer of a touch recognizes, the others fail unless the delegate
// lets them run together; with cancelsTouchesInView the view gets touchesCancelled.
//   auto pan = std::make_shared<PanGestureRecognizer>([](GestureRecognizer& g) { ... });
//   view->addGestureRecognizer(pan);
// Main thread only; the view holds its recognizers.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer() = default;

    int addAction(Action action);
    void removeAction(int token);

    GestureState state() const { return m_state; }
    std::shared_ptr<View> view() const { return m_view.lock(); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool on) { m_cancelsTouchesInView = on; }

    // The centroid of the recognizer's touches (the last one after they lifted).
    Point locationInView(const View* view) const;
    size_t numberOfTouches() const { return m_touches.size(); }

    // Fed by the window's touch routing.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
    // Back to Possible once every touch is gone.
    virtual void reset();

protected:
    // Moves the state and runs the actions; Began and Ended-from-Possible first ask the
    // delegate and the touched view, and fail when either refuses.
    void setState(GestureState state);
    const TouchSet& touches() const { return m_touches; }

private:
    friend class View;
    friend class Window;
    bool shouldBegin();

    GestureState m_state = GestureState::Possible;
    std::weak_ptr<View> m_view;
    std::weak_ptr<GestureRecognizerDelegate> m_delegate;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    TouchSet m_touches;
    std::weak_ptr<View> m_touchedView; // where the first touch of the gesture landed
    Point m_lastLocation; // window coordinates
    std::vector<std::pair<int, Action>> m_actions;
    int m_nextToken = 1;
};

// A tap: the touches lift within 10 points of where they went down. numberOfTapsRequired
// taps in a row count as one.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired() const { return m_taps; }
    void setNumberOfTapsRequired(int n) { m_taps = n < 1 ? 1 : n; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    int m_taps = 1;
    Point m_start;
};

// A drag: begins once the touch moved 10 points, then reports each move until it lifts. Its
// velocity is the finger's over the last tenth of a second, so a finger that rested before it
// lifted lifts with none.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    // Movement since the gesture began (or since the last setTranslation), in a view's axes.
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second over the last 0.1 s before the latest move or the lift.
    Point velocityInView(const View* view) const;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    struct Sample {
        double time;
        Point point; // window coordinates
    };
    Point vectorInView(Point windowVector, const View* view) const;
    void addSample(double time, Point point);
    Point recentVelocity() const;

    Point m_origin;    // window coordinates where the translation is zero
    Point m_start;
    Point m_velocity;  // window axes
    // Where the finger was lately: the last one at least 0.1 s old first, then the newer ones.
    std::deque<Sample> m_samples;
};

} // namespace ui
