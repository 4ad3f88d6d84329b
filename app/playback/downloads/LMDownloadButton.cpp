/*
 * Draws the download centre's round progress control, and each setter redraws it: a thin full
 * ring, a thicker arc for the progress, and a play triangle or a stop square in the middle.
 * Drawing uses fixed coordinates around the point (12, 12), so it fits the 24 pt square the
 * download cells give it.
 */
#include "app/playback/downloads/LMDownloadButton.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/Assert.h"
#include "platform/ui/GraphicsContext.h"

LMDownloadButton::LMDownloadButton()
    : ui::Button(ui::ButtonType::Custom)
{
    setBackgroundColor(ui::Color::clear());
}

void LMDownloadButton::setIsPause(bool pause)
{
    LM_ASSERT_MAIN();
    m_isPause = pause;
    setNeedsDisplay();
}

void LMDownloadButton::setProgress(double progress)
{
    LM_ASSERT_MAIN();
    // Keeps the arc valid: 1.3 becomes 1, -0.2 becomes 0, and NaN or infinity becomes 0.
    m_progress = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    setNeedsDisplay();
}

void LMDownloadButton::setColor(const ui::Color& color)
{
    LM_ASSERT_MAIN();
    m_color = color;
    setNeedsDisplay();
}

std::optional<LMDownloadButton::Arc> LMDownloadButton::arcForProgress(double progress)
{
    if (!std::isfinite(progress) || progress <= 0)
        return std::nullopt;
    const double pi = std::numbers::pi;
    // With y growing downward, 1.5π points to twelve o'clock. For example, 0.5 gives an arc from
    // 1.5π to 2.5π, half a turn clockwise.
    return Arc{1.5 * pi, (2 * std::min(progress, 1.0) + 1.5) * pi};
}

void LMDownloadButton::drawRect(ui::GraphicsContext& ctx, const ui::Rect&)
{
    const ui::Point centre{12, 12};
    ctx.setStrokeColor(m_color);
    ctx.setFillColor(m_color);

    ctx.setLineWidth(1);
    ctx.beginPath();
    ctx.addArc(centre, 11, 0, 2 * std::numbers::pi);
    ctx.strokePath();

    if (const auto arc = arcForProgress(m_progress)) {
        ctx.setLineWidth(2.5);
        ctx.beginPath();
        // A radius of 9.75 with a 2.5 line spans 8.5 to 11, so the thick arc lies flush inside the
        // ring's outer edge.
        ctx.addArc(centre, 9.75, arc->start, arc->end);
        ctx.strokePath();
    }

    ctx.beginPath();
    // A paused download shows a play triangle, and a running one shows an 8 pt stop square.
    if (m_isPause) {
        ctx.moveTo({9.5, 8});
        ctx.lineTo({9.5, 16});
        ctx.lineTo({16.5, 12});
        ctx.closePath();
    } else {
        ctx.addRect({8, 8, 8, 8});
    }
    ctx.fillPath();
}
