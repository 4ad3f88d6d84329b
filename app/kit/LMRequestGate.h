#pragma once

#include <memory>

namespace ui {
class Control;
}

// Lets a control that sends a request send it once however fast the taps: the first tap passes
// and turns the control off, later ones do nothing until the answer has come. A success that
// closes its screen need not end the gate, so the control stays off while the screen goes.
// A screen that works out its buttons' state itself passes no control and reads isSending(), so
// one owner switches each button.
//   if (!m_sending.begin(m_commitButton)) return;
//   manager->GET(path, parameters, core::guarded(weakSelf<Screen>(), [](Screen& screen, auto&&...) { screen.m_sending.end(); ... }));
// Main thread only. Destroying it leaves the control as it is.
class LMRequestGate {
public:
    // False while a request is out. Otherwise true, and control (if given) is off until end().
    bool begin(const std::shared_ptr<ui::Control>& control = nullptr);
    // The answer came: the control takes taps again and the next tap may send.
    void end();
    bool isSending() const { return m_sending; }

private:
    bool m_sending = false;
    std::weak_ptr<ui::Control> m_control;
};
