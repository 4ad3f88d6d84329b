/*
 * Keeps the process's single first responder as a weak handle in process-local state, so a
 * destroyed responder stops being first without resigning. becomeFirstResponder asks the current
 * holder to resign and raises the handover flag only for that call; it then records itself and
 * calls didBecomeFirstResponder. The touch methods hand events to nextResponder.
 */
#include "platform/ui/Responder.h"

#include "platform/core/Assert.h"
#include "platform/core/ProcessState.h"

namespace ui {

namespace {
struct FirstResponderState {
    std::weak_ptr<Responder> current;
    bool handingOver = false;
};
FirstResponderState& state()
{
    return core::ProcessLocal<FirstResponderState>::get();
}
} // namespace

bool Responder::isFirstResponder() const
{
    LM_ASSERT_MAIN();
    auto cur = state().current.lock();
    return cur.get() == this;
}

std::shared_ptr<Responder> Responder::firstResponder()
{
    LM_ASSERT_MAIN();
    return state().current.lock();
}

bool Responder::isHandingOverFirstResponder()
{
    LM_ASSERT_MAIN();
    return state().handingOver;
}

bool Responder::becomeFirstResponder()
{
    LM_ASSERT_MAIN();
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // A responder that no shared_ptr owns cannot be recorded, so it refuses.
    auto self = weak_from_this().lock();
    if (!self)
        return false;
    if (auto cur = firstResponder()) {
        // Raised only around the old holder's resign, so that resign can tell a handover from a
        // plain resign.
        state().handingOver = true;
        const bool resigned = cur->resignFirstResponder();
        state().handingOver = false;
        if (!resigned)
            return false;
    }
    state().current = self;
    didBecomeFirstResponder();
    return true;
}

bool Responder::resignFirstResponder()
{
    LM_ASSERT_MAIN();
    if (!isFirstResponder())
        return true;
    if (!canResignFirstResponder())
        return false;
    // Holds a strong reference so this stays alive through didResignFirstResponder.
    auto keep = weak_from_this().lock();
    state().current.reset();
    didResignFirstResponder();
    return true;
}

void Responder::forceResignFirstResponder()
{
    LM_ASSERT_MAIN();
    if (!isFirstResponder())
        return;
    auto keep = weak_from_this().lock();
    state().current.reset();
    didResignFirstResponder();
}

void Responder::touchesBegan(const TouchSet& touches, const Event& event)
{
    // Without a next responder the touches go nowhere.
    if (auto next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesCancelled(touches, event);
}

} // namespace ui
