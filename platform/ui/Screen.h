#pragma once

#include "platform/core/ProcessState.h"
#include "platform/ui/Geometry.h"

namespace ui {

enum class StatusBarStyle { Default = 0, LightContent = 1 };
enum class InterfaceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

// The device screen and its status bar: 375 by 667 points at scale 2 unless a test or a
// setting changes it. Process-wide state, reset between tests. Main thread, except that
// scale() may be read anywhere.
class Screen {
public:
    static Screen& main();

    Rect bounds() const { return {0, 0, m_size.width, m_size.height}; }
    Size size() const { return m_size; }
    double scale() const { return m_scale; }
    void setSize(Size size) { m_size = size; }
    void setScale(double scale) { m_scale = scale > 0 ? scale : 1; }

    StatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(StatusBarStyle style) { m_statusBarStyle = style; }
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }
    InterfaceOrientation statusBarOrientation() const { return m_orientation; }
    void setStatusBarOrientation(InterfaceOrientation o) { m_orientation = o; }
    // 20 points while shown, 0 while hidden.
    Rect statusBarFrame() const;

    void reset();

private:
    friend struct core::ProcessAccess;
    Screen();
    Size m_size{375, 667};
    double m_scale = 2;
    StatusBarStyle m_statusBarStyle = StatusBarStyle::Default;
    bool m_statusBarHidden = false;
    InterfaceOrientation m_orientation = InterfaceOrientation::Portrait;
};

} // namespace ui
