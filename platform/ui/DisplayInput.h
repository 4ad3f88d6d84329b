#pragma once

#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {

class View;
class Window;

enum class DisplayKey { Backspace, Return, Tab, Escape };

// What a desktop window's mouse and keyboard do on the phone's screen. The pressed button is
// a finger: press, drag and release are a touch's began, moved and ended, and the pointer
// leaving the window cancels it. The wheel drags the scroll view under the pointer. Text and
// Backspace and Return go to the first responder as the on-screen keyboard's keys do; Tab moves
// to the next text input on screen; Escape drags from the left edge, so the navigation
// controller on screen goes back if it allows that gesture, and on a presented screen with
// nothing to go back to it presses the screen's back or close button.
//   DisplayInput input(2);                     // pixels per point
//   input.pointerPressed({200, 400});  input.pointerReleased({200, 400});   // a tap at (100, 200)
// Positions are in the display's pixels. Touches take the path the UI driver's taps take
// (Window::sendTouch on the frontmost window that has a view at that point).
// Main thread only. Destroying it forgets a touch in progress without ending it.
class DisplayInput {
public:
    explicit DisplayInput(double scale) : m_scale(scale > 0 ? scale : 1) {}

    void pointerPressed(Point pixel);
    // Ignored while no button is down; outside the screen it is a leave.
    void pointerMoved(Point pixel);
    void pointerReleased(Point pixel);
    void pointerLeft();
    bool isPressed() const { return m_pressed; }

    // Wheel notches (dy > 0: away from the person, so the content moves down to show what is
    // above). False when nothing under the pointer could scroll that way.
    bool wheel(Point pixel, double dx, double dy);

    // UTF-8 text as an input method commits it.
    bool text(const std::string& utf8);
    bool key(DisplayKey key);

    // How far one wheel notch scrolls, in points.
    static constexpr double kWheelStep = 40;
    // The touch id the pointer uses; Escape's edge drag uses another, so the two never mix.
    static constexpr int kPointerTouch = 0;
    static constexpr int kEscapeTouch = 1;

private:
    Point toPoints(Point pixel) const { return {pixel.x / m_scale, pixel.y / m_scale}; }
    bool focusNextInput();
    bool goBack();
    bool closePresented(Window& window);
    // Presses the back or close button of the screen whose view this is; false when it has none.
    bool pressCloseButton(Window& window, const std::shared_ptr<View>& view);

    double m_scale;
    bool m_pressed = false;
    Point m_last;
    std::weak_ptr<Window> m_touchWindow;
};

} // namespace ui
