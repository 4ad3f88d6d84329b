#pragma once

#include <optional>

#include "platform/ui/Button.h"

// The download centre's circular progress: a thin ring, a thick arc from twelve o'clock running
// clockwise with the progress, and a play mark while paused or a stop mark while running.
//   button->setColor(WColorWithHex(0x09BC64));  button->setProgress(0.5);  button->setIsPause(true);
// Main thread only.
class LMDownloadButton : public ui::Button {
public:
    LMDownloadButton();

    bool isPause() const { return m_isPause; }
    void setIsPause(bool pause);
    double progress() const { return m_progress; }
    // Kept within 0 and 1; a value that is no number (a total still unknown) counts as 0.
    void setProgress(double progress);
    const ui::Color& color() const { return m_color; }
    void setColor(const ui::Color& color);

    // The progress arc's start and end angles (radians, y growing downward); none when empty.
    struct Arc {
        double start, end;
    };
    static std::optional<Arc> arcForProgress(double progress);

    void drawRect(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    bool m_isPause = false;
    double m_progress = 0;
    ui::Color m_color = ui::Color::black();
};
