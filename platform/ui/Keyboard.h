#pragma once

#include <memory>
#include <string>

#include "platform/core/ProcessState.h"
#include "platform/ui/Geometry.h"

namespace ui {

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, EmailAddress, DecimalPad };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Done };

// Notification names and user-info keys of the keyboard's show and hide, posted on the
// default notification centre with the keyboard as sender. The frames are Rect objects:
//   auto end = core::at(n.userInfo, KeyboardFrameEndUserInfoKey).object<Rect>();
inline const std::string KeyboardWillShowNotification = "KeyboardWillShowNotification";
inline const std::string KeyboardDidShowNotification = "KeyboardDidShowNotification";
inline const std::string KeyboardWillHideNotification = "KeyboardWillHideNotification";
inline const std::string KeyboardDidHideNotification = "KeyboardDidHideNotification";
inline const std::string KeyboardFrameBeginUserInfoKey = "KeyboardFrameBegin";
inline const std::string KeyboardFrameEndUserInfoKey = "KeyboardFrameEnd";
inline const std::string KeyboardAnimationDurationUserInfoKey = "KeyboardAnimationDuration";

class KeyboardPanel;

// The on-screen keyboard: it comes up when a text input becomes first responder and goes
// down when the last one resigns, announcing will-show, did-show, will-hide and did-hide with
// its frames (216 points high at the bottom of the screen unless set) and a 0.25 s duration.
// While up it is drawn as a panel of keys across the bottom of the key window, on top of the
// screens (which move their inputs above it): a phone's keys with shift and layers of digits
// and symbols, or a pad of digits for the number types; a tap on a key types it. A height of 0 is a
// physical keyboard: nothing is drawn and screens keep their whole height.
// Main thread only; process-wide, reset between tests.
class Keyboard {
public:
    static Keyboard& shared();

    bool isVisible() const { return m_visible; }
    // The frame while shown (or the frame it would take).
    Rect frame() const;
    double height() const { return m_height; }
    void setHeight(double h) { m_height = h; }
    // The focused input's keyboard and return-key types, which the keys drawn follow
    // (Default with no input focused).
    KeyboardType keyboardType() const;
    ReturnKeyType returnKeyType() const;

    void show();
    void hide();
    // Text inputs call these as they become and resign first responder; the keyboard stays
    // up while focus moves from one input to another, its keys following the focused input.
    void inputBegan();
    void inputEnded();

    // Keys, as typed on it (or on a desktop keyboard): they go to the first responder, a text
    // field or a text view, and each answers whether one took it.
    bool insertText(const std::string& text);
    bool deleteBackward();
    // A text field's return (its delegate decides what it does); a new line in a text view.
    bool pressReturn();

    void reset();

private:
    friend struct core::ProcessAccess;
    Keyboard();
    void setVisible(bool visible);
    void showPanel(bool visible);
    void post(const std::string& name, const Rect& begin, const Rect& end);

    bool m_visible = false;
    double m_height = 216;
    std::shared_ptr<KeyboardPanel> m_panel;
};

} // namespace ui
