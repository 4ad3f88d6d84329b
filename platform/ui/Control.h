#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

namespace ControlState {
enum : unsigned { Normal = 0, Highlighted = 1 << 0, Disabled = 1 << 1, Selected = 1 << 2 };
}

namespace ControlEvent {
enum : uint32_t {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
    AllTouchEvents = 0x00000FFFu,
    AllEditingEvents = 0x000F0000u,
    AllEvents = 0xFFFFFFFFu,
};
}

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

// A view that turns touches into control events (touch down, touch up inside or outside,
// drags, value changes, editing) and sends them to its actions.
//   int token = button->addAction(ControlEvent::TouchUpInside, [](Control&) { dismiss(); });
// State: enabled, highlighted while a touch is inside, selected by its owner. A disabled
// control takes no touches. The control keeps itself alive while its actions run, so an
// action may drop the last outside reference. Main thread only.
class Control : public View {
public:
    using Action = std::function<void(Control&)>;
    explicit Control(const Rect& frame = {});

    int addAction(uint32_t events, Action action);
    void removeAction(int token);
    void removeActions(uint32_t events);
    size_t actionCount(uint32_t events) const;
    // Runs the actions registered for any of the events, in the order they were added.
    void sendActionsForControlEvents(uint32_t events);

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;
    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }

    ContentHorizontalAlignment contentHorizontalAlignment() const { return m_hAlign; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a) { m_hAlign = a, setNeedsLayout(); }
    ContentVerticalAlignment contentVerticalAlignment() const { return m_vAlign; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) { m_vAlign = a, setNeedsLayout(); }

    // Touches this far around it count as on it: the area it answers to is at least this size,
    // centred on it (a bar's small buttons take a fingertip beside them).
    Size minimumHitSize() const { return m_minimumHitSize; }
    void setMinimumHitSize(Size size) { m_minimumHitSize = size; }

    std::shared_ptr<View> hitTest(Point point, const Event* event = nullptr) override;
    bool pointInside(Point point, const Event* event = nullptr) const override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    // A tap recognizer of another view does not take a touch that lands on a control.
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

protected:
    // Tracking hooks for controls with a value (slider, switch); returning false stops tracking.
    virtual bool beginTracking(const Touch& touch, const Event& event) { return true; }
    virtual bool continueTracking(const Touch& touch, const Event& event) { return true; }
    virtual void endTracking(const Touch* touch, const Event* event) {}
    virtual void cancelTracking(const Event* event) {}
    // Called when the state (enabled, selected, highlighted) changes.
    virtual void stateDidChange() {}

private:
    struct Entry {
        int token;
        uint32_t events;
        Action action;
    };
    std::vector<Entry> m_actions;
    int m_nextToken = 1;
    bool m_enabled = true;
    Size m_minimumHitSize;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_touchInside = false;
    ContentHorizontalAlignment m_hAlign = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment m_vAlign = ContentVerticalAlignment::Center;
};

} // namespace ui
