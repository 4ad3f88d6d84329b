#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/core/Assert.h"
#include "platform/core/Guard.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Signal.h"

namespace core {

// Which assignments an observable announces. Always is the default, as with key-value
// observation: observers hear every assignment, an equal value included (a sign-out while
// signed out still reaches them). Subscribers that want changes only add distinct().
enum class Notify { Always, IfChanged, Never };

// A property others observe: subscribing delivers the current value at once, then the value of
// every announced assignment.
//   core::Observable<int> status = 0;
//   m_lifetime += lesson->status.subscribe([this](int s) { showStatus(s); });
//   lesson->status.set(2);                     // observers get 2
//   lesson->status.set(2, core::Notify::Never); // stored, nobody told
// Main thread: observers run there, and an assignment made on another thread is carried to the
// main loop and lands on its next turn. Observers may subscribe, cancel and assign during a
// delivery; a value assigned from inside a callback reaches everyone, and the older value being
// delivered then stops, so the last value anyone gets is the current one. Destroying the
// observable completes its subscribers.
template <class T>
class Observable : public Signal<T> {
public:
    Observable()
        requires std::default_initializable<T>
        : Observable(T{})
    {
    }
    Observable(T initial) : Observable(std::in_place, std::make_shared<detail::Hub<T>>(true, std::move(initial))) {}
    // One property of one object: a copy would be a second property nobody observes.
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    Observable& operator=(T value)
    {
        set(std::move(value));
        return *this;
    }
    ~Observable() { m_hub->sendCompleted(); }

    const T& get() const { return *m_hub->last(); }

    void set(T value, Notify notify = Notify::Always)
    {
        if (!RunLoop::isMainThread()) {
            RunLoop::main().post(guarded(m_hub, [h = m_hub.get(), value = std::move(value), notify]() mutable {
                assign(*h, std::move(value), notify);
            }));
            return;
        }
        assign(*m_hub, std::move(value), notify);
    }
    // Tells observers the current value again, for a value changed in place.
    void announce() { set(T(get())); }

private:
    Observable(std::in_place_t, std::shared_ptr<detail::Hub<T>> hub)
        : Signal<T>([subscribe = detail::subscribeTo<T>(hub)](Observer<T> observer) {
            LM_ASSERT_MAIN(); // the current value is handed over at once, on the subscribing thread
            return subscribe(std::move(observer));
        })
        , m_hub(std::move(hub))
    {
    }

    static void assign(detail::Hub<T>& hub, T value, Notify notify)
    {
        LM_ASSERT_MAIN();
        if (notify == Notify::IfChanged) {
            if constexpr (std::equality_comparable<T>) {
                if (*hub.last() == value)
                    return;
            }
        }
        if (notify == Notify::Never)
            hub.store(std::move(value));
        else
            hub.sendNext(value);
    }

    std::shared_ptr<detail::Hub<T>> m_hub;
};

namespace detail {
template <class Object, class Pick>
using PickedValue = typename std::decay_t<std::invoke_result_t<const Pick&, Object&>>::value_type;

template <class Object, class Pick, class V = PickedValue<Object, Pick>>
Signal<V> followOr(const Signal<std::shared_ptr<Object>>& outer, Pick pick, Signal<V> whenNull)
{
    return outer.flatMapLatest([pick, whenNull](const std::shared_ptr<Object>& object) {
        return object ? Signal<V>(pick(*object)) : whenNull;
    });
}
} // namespace detail

// Follows a chain of objects to a value: whatever object `outer` holds now, the signal (or
// observable) that `pick` takes from it. It delivers that value at once and on every assignment,
// and when `outer` gets another object it drops the old one and follows the new one. While
// `outer` holds null it sends nothing, or whenNull when given.
//   m_lifetime += core::follow(item->lesson, [](Lesson& l) -> auto& { return l.status; })
//                     .subscribe([this](int s) { showStatus(s); });
// A longer chain nests: follow(follow(cell->item, pickLesson), pickStatus). The chain holds no
// object of its own: an object that dies completes its part, and a new one takes over.
template <class Object, class Pick>
Signal<detail::PickedValue<Object, Pick>> follow(const Signal<std::shared_ptr<Object>>& outer, Pick pick)
{
    return detail::followOr(outer, std::move(pick), Signal<detail::PickedValue<Object, Pick>>());
}
template <class Object, class Pick>
Signal<detail::PickedValue<Object, Pick>> follow(const Signal<std::shared_ptr<Object>>& outer, Pick pick,
                                                 detail::PickedValue<Object, Pick> whenNull)
{
    return detail::followOr(outer, std::move(pick), Signal<detail::PickedValue<Object, Pick>>::just(std::move(whenNull)));
}

// follow() and subscribe in one call.
template <class Object, class Pick, class F>
Subscription observeChain(const Signal<std::shared_ptr<Object>>& outer, Pick pick, F onValue)
{
    return follow(outer, std::move(pick)).subscribe(std::move(onValue));
}

} // namespace core
