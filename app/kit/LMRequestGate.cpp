/*
 * Keeps the gate as a flag plus a weak reference to the disabled control; begin sets both and end
 * clears both.
 */
#include "app/kit/LMRequestGate.h"

#include <utility>

#include "platform/core/Assert.h"
#include "platform/ui/Control.h"

bool LMRequestGate::begin(const std::shared_ptr<ui::Control>& control)
{
    LM_ASSERT_MAIN();
    if (m_sending)
        return false;
    m_sending = true;
    m_control = control;
    if (control)
        control->setEnabled(false);
    return true;
}

void LMRequestGate::end()
{
    LM_ASSERT_MAIN();
    m_sending = false;
    // The control is switched back on only if it still exists.
    if (auto control = std::exchange(m_control, {}).lock())
        control->setEnabled(true);
}
