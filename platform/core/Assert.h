#pragma once

// Checks of programmer errors: a call on the wrong thread, an argument no caller may pass.
//   LM_VERIFY(index < m_items.size());
//   LM_ASSERT_MAIN();
//   LM_ASSERT_ON_QUEUE(*m_queue);
// Active in debug builds (no NDEBUG, as in the sanitizer pass of CI), where a failed check prints
// the condition and its place and aborts. Release builds compile them out without evaluating the
// condition, so a check must have no effect the program relies on. Errors that outside input can
// cause are not programmer errors: they are handled, never verified.

namespace core {
class DispatchQueue;
}

namespace core::detail {
[[noreturn]] void verifyFailed(const char* condition, const char* file, int line, const char* function);
bool isMainThread();
bool isCurrentQueue(const DispatchQueue& queue);
} // namespace core::detail

#ifndef NDEBUG
#define LM_VERIFY(condition)                                                                  \
    ((condition) ? (void)0 : ::core::detail::verifyFailed(#condition, __FILE__, __LINE__, __func__))
#else
#define LM_VERIFY(condition) ((void)0)
#endif

// At the entry of calls that belong to the main thread: views, controllers, timers, the run loop's
// turns, observables.
#define LM_ASSERT_MAIN() LM_VERIFY(::core::detail::isMainThread())

// At the entry of calls of an object bound to a serial queue, which alone touches its state (a
// store its queue keeps in order): the queue's kind of LM_ASSERT_MAIN.
#define LM_ASSERT_ON_QUEUE(queue) LM_VERIFY(::core::detail::isCurrentQueue(queue))
