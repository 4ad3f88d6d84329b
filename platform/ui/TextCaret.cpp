/*
 * Drives the blink. start shows the caret at once and schedules a repeating half-second timer that
 * flips m_on and redraws the owner. stop invalidates the timer. draw fills only while both hold.
 */
#include "platform/ui/TextCaret.h"

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

namespace ui {

TextCaret::~TextCaret()
{
    stop();
}

void TextCaret::start(View& owner)
{
    LM_ASSERT_MAIN();
    // Stopping first drops any earlier timer, so each key restarts the shown half.
    stop();
    m_on = true;
    owner.setNeedsDisplay();
    m_timer = core::Timer::schedule(kBlink, true, core::guarded(owner.weak_from_this(), [this, &owner](core::Timer&) {
        m_on = !m_on;
        owner.setNeedsDisplay();
    }));
}

void TextCaret::stop()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    m_on = false;
}

void TextCaret::draw(GraphicsContext& ctx, const Rect& rect, const Color& color) const
{
    if (!isVisible())
        return;
    ctx.save();
    ctx.setFillColor(color);
    ctx.fillRect(rect);
    ctx.restore();
}

} // namespace ui
