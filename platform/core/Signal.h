#pragma once

#include <atomic>
#include <concepts>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Guard.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Subscription.h"

namespace core {

// On which thread each observation tool delivers:
//   Subject, ReplaySubject, Signal  the sending thread (a value sent on a worker arrives on it)
//   NotificationCenter              the posting thread
//   Observable                      the main thread: subscribe and assign there; an assignment
//                                   from another thread is carried to the main loop
//   deliverOn(queue)                that queue; deliverOnMain() the main loop, always a turn later
//   throttle(), delay()             the main thread (main-loop timers)
// Observers that touch views or screens from a source that may send off the main thread hop
// with deliverOnMain() or core::dispatchMainAsync().

// The value of a signal that only says "it happened" (a tap, a reload request).
struct Unit {
    bool operator==(const Unit&) const = default;
};

// What a subscriber hands a signal. An empty callback is never called.
template <class T>
struct Observer {
    std::function<void(const T&)> next;
    std::function<void()> completed;

    void sendNext(const T& value) const
    {
        if (next)
            next(value);
    }
    void sendCompleted() const
    {
        if (completed)
            completed();
    }
};

namespace detail {
template <class T>
class Hub;
template <class T>
std::function<Subscription(Observer<T>)> subscribeTo(std::weak_ptr<Hub<T>> hub);
inline std::shared_ptr<Subscription> share(Subscription s) { return std::make_shared<Subscription>(std::move(s)); }
// The shared state of one subscription to an operator, which sends on to down.
template <class State, class Down>
std::shared_ptr<State> stateFor(Down down)
{
    auto state = std::make_shared<State>();
    state->down = std::move(down);
    return state;
}

// Runs tasks on a queue one after another, in order, until cancelled.
class Hop : public std::enable_shared_from_this<Hop> {
public:
    explicit Hop(std::shared_ptr<DispatchQueue> queue) : m_queue(std::move(queue)) {}
    void run(std::function<void()> task);
    void cancel() { m_cancelled = true; }

private:
    void drain();

    std::shared_ptr<DispatchQueue> m_queue;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    bool m_scheduled = false;
    std::atomic<bool> m_cancelled = false;
};
} // namespace detail

// A stream of values that may end with completion. A Signal is a recipe: each subscribe() runs
// it anew and gets its own state (the last value of distinct(), the timer of throttle()), and
// the returned handle ends that one subscription. Subjects and observables are the sources.
//   m_lifetime += user.isLogined.distinct().map([](bool on) { return on ? 1 : 0; }).subscribe(show);
// Values arrive on the thread that sends them, unless deliverOn() moves them; throttle() and
// delay() use timers of the main run loop, so they belong to the main thread. A subscriber may
// cancel its own or another subscription while a value is being delivered.
template <class T>
class Signal {
public:
    using value_type = T;
    using SubscribeFn = std::function<Subscription(Observer<T>)>;

    // A signal that never sends anything.
    Signal() = default;
    explicit Signal(SubscribeFn subscribe) : m_subscribe(std::move(subscribe)) {}
    // Sends value at once to each subscriber, then completes.
    static Signal just(T value)
    {
        return Signal([value = std::move(value)](Observer<T> o) {
            o.sendNext(value);
            o.sendCompleted();
            return Subscription();
        });
    }

    Subscription subscribe(Observer<T> observer) const
    {
        return m_subscribe ? m_subscribe(std::move(observer)) : Subscription();
    }
    Subscription subscribe(std::function<void(const T&)> next, std::function<void()> completed = nullptr) const
    {
        return subscribe(Observer<T>{std::move(next), std::move(completed)});
    }

    template <class F>
    auto map(F transform) const
    {
        using U = std::decay_t<std::invoke_result_t<const F&, const T&>>;
        return Signal<U>([src = *this, transform](Observer<U> down) {
            return src.subscribe(Observer<T>{[down, transform](const T& v) { down.sendNext(transform(v)); }, down.completed});
        });
    }

    template <class P>
    Signal filter(P keep) const
    {
        return Signal([src = *this, keep](Observer<T> down) {
            return src.subscribe(Observer<T>{[down, keep](const T& v) {
                if (keep(v))
                    down.sendNext(v);
            }, down.completed});
        });
    }

    // Drops a value equal to the one sent before it.
    Signal distinct() const
        requires std::equality_comparable<T>
    {
        return Signal([src = *this](Observer<T> down) {
            auto last = std::make_shared<std::optional<T>>();
            return src.subscribe(Observer<T>{[down, last](const T& v) {
                if (*last && **last == v)
                    return;
                *last = v;
                down.sendNext(v);
            }, down.completed});
        });
    }

    Signal<bool> not_() const
        requires std::same_as<T, bool>
    {
        return map([](bool b) { return !b; });
    }

    Signal skip(size_t count) const
    {
        return Signal([src = *this, count](Observer<T> down) {
            auto left = std::make_shared<size_t>(count);
            return src.subscribe(Observer<T>{[down, left](const T& v) {
                if (*left == 0)
                    down.sendNext(v);
                else
                    --*left;
            }, down.completed});
        });
    }

    // The first count values, then completion.
    Signal take(size_t count) const
    {
        return Signal([src = *this, count](Observer<T> down) {
            auto gate = detail::stateFor<Gate>(down);
            auto left = std::make_shared<size_t>(count);
            if (count == 0)
                gate->finish();
            return src.gateTo(gate, [left](Gate& g, const T& v) {
                g.next(v);
                if (--*left == 0)
                    g.finish();
            });
        });
    }

    // Completes when trigger sends a value or completes.
    template <class U>
    Signal takeUntil(Signal<U> trigger) const
    {
        return Signal([src = *this, trigger](Observer<T> down) {
            auto gate = detail::stateFor<Gate>(down);
            gate->trigger = trigger.subscribe(Observer<U>{[gate](const U&) { gate->finish(); }, [gate] { gate->finish(); }});
            return src.gateTo(gate, [](Gate& g, const T& v) { g.next(v); });
        });
    }

    // Sends the latest value once interval seconds of the main clock pass without a newer one
    // (each value restarts the wait and replaces the waiting one). Completion sends the waiting
    // value first.
    Signal throttle(Seconds interval) const
    {
        return Signal([src = *this, interval](Observer<T> down) {
            struct State {
                Observer<T> down;
                std::optional<T> waiting;
                std::shared_ptr<Timer> timer;
                Subscription source;

                void stopTimer()
                {
                    if (auto t = std::exchange(timer, nullptr))
                        t->invalidate();
                }
                void flush()
                {
                    stopTimer();
                    if (auto v = std::exchange(waiting, std::nullopt))
                        down.sendNext(*v);
                }
            };
            auto st = detail::stateFor<State>(down);
            st->source = src.subscribe(Observer<T>{
                [st, interval](const T& v) {
                    st->waiting = v;
                    st->stopTimer();
                    st->timer = Timer::schedule(interval, false, guarded(st, [s = st.get()](Timer&) { s->flush(); }), Mode::Common);
                },
                [st] {
                    st->flush();
                    st->down.sendCompleted();
                }});
            return Subscription([st] {
                st->source.cancel();
                st->stopTimer();
            });
        });
    }

    // Sends each value and the completion interval seconds of the main clock later.
    Signal delay(Seconds interval) const
    {
        return Signal([src = *this, interval](Observer<T> down) {
            struct State {
                Observer<T> down;
                std::vector<std::shared_ptr<Timer>> timers;
                Subscription source;

                // The timer holds the state, so values still on their way arrive after the
                // source completes; cancelling drops the timers and with them the state.
                static void later(const std::shared_ptr<State>& st, Seconds interval, std::function<void(State&)> fn)
                {
                    std::erase_if(st->timers, [](const auto& t) { return !t->isValid(); });
                    st->timers.push_back(Timer::schedule(interval, false, [st, fn](Timer&) {
                        fn(*st);
                        std::erase_if(st->timers, [](const auto& t) { return !t->isValid(); });
                    }, Mode::Common));
                }
            };
            auto st = detail::stateFor<State>(down);
            st->source = src.subscribe(Observer<T>{
                [st, interval](const T& v) { State::later(st, interval, [v](State& s) { s.down.sendNext(v); }); },
                [st, interval] { State::later(st, interval, [](State& s) { s.down.sendCompleted(); }); }});
            return Subscription([st] {
                st->source.cancel();
                for (auto& t : std::exchange(st->timers, {}))
                    t->invalidate();
            });
        });
    }

    // Hands every value and the completion to queue, one at a time and in order, even on the
    // concurrent global queue. Always a hop: on the main queue a value sent on the main thread
    // arrives on a later turn of the loop. A value already running there when the subscription
    // is cancelled finishes; none starts after.
    Signal deliverOn(std::shared_ptr<DispatchQueue> queue) const
    {
        return Signal([src = *this, queue](Observer<T> down) {
            auto hop = std::make_shared<detail::Hop>(queue);
            auto source = detail::share(src.subscribe(Observer<T>{
                [hop, down](const T& v) { hop->run([down, v] { down.sendNext(v); }); },
                [hop, down] { hop->run([down] { down.sendCompleted(); }); }}));
            return Subscription([hop, source] {
                hop->cancel();
                source->cancel();
            });
        });
    }
    // For queues that live as long as the process (the main queue, the global queue).
    Signal deliverOn(DispatchQueue& queue) const
    {
        return deliverOn(std::shared_ptr<DispatchQueue>(std::shared_ptr<void>(), &queue));
    }
    Signal deliverOnMain() const { return deliverOn(DispatchQueue::mainQueue()); }

    // Each value picks a signal; its values pass until the next value picks another one.
    // Completes when this signal and the signal picked last have both completed.
    template <class F>
    auto flatMapLatest(F pick) const
    {
        using Inner = std::decay_t<std::invoke_result_t<const F&, const T&>>;
        using U = typename Inner::value_type;
        return Signal<U>([src = *this, pick](Observer<U> down) {
            struct State {
                Observer<U> down;
                Subscription outer, inner;
                bool outerDone = false, innerDone = true;

                void completeIfDone()
                {
                    if (outerDone && innerDone)
                        down.sendCompleted();
                }
            };
            auto st = detail::stateFor<State>(down);
            st->outer = src.subscribe(Observer<T>{
                [st, pick](const T& v) {
                    st->inner.cancel(); // first, so the old one cannot speak while the new one starts
                    st->innerDone = false;
                    Signal<U> next = pick(v);
                    st->inner = next.subscribe(Observer<U>{[st](const U& u) { st->down.sendNext(u); }, [st] {
                        st->innerDone = true;
                        st->completeIfDone();
                    }});
                },
                [st] {
                    st->outerDone = true;
                    st->completeIfDone();
                }});
            return Subscription([st] {
                st->outer.cancel();
                st->inner.cancel();
            });
        });
    }

private:
    // The state of a subscription that may complete before its source does.
    struct Gate {
        Observer<T> down;
        Subscription source, trigger;
        bool done = false;

        void next(const T& v) const
        {
            if (!done)
                down.sendNext(v);
        }
        void finish()
        {
            if (std::exchange(done, true))
                return;
            source.cancel();
            trigger.cancel();
            down.sendCompleted();
        }
    };

    Subscription gateTo(const std::shared_ptr<Gate>& gate, std::function<void(Gate&, const T&)> onValue) const
    {
        if (!gate->done)
            gate->source = subscribe(Observer<T>{[gate, onValue](const T& v) { onValue(*gate, v); }, [gate] { gate->finish(); }});
        if (gate->done) { // finished while subscribing, by a value the source replays at once
            gate->source.cancel();
            gate->trigger.cancel();
        }
        return Subscription([gate] {
            gate->done = true;
            gate->source.cancel();
            gate->trigger.cancel();
        });
    }

    SubscribeFn m_subscribe;
};

// Sends a tuple of the latest value of each source once every source has sent one, then again
// whenever any of them sends. Completes when all have completed.
//   core::combineLatest(reachable, playing).filter([](auto& t) { return std::get<0>(t); });
template <class... Ts>
Signal<std::tuple<Ts...>> combineLatest(const Signal<Ts>&... sources)
{
    using Tuple = std::tuple<Ts...>;
    return Signal<Tuple>([sources...](Observer<Tuple> down) {
        struct State {
            Observer<Tuple> down;
            std::tuple<std::optional<Ts>...> latest;
            size_t completed = 0;
            std::vector<Subscription> subscriptions;

            void send() const
            {
                std::apply([this](const auto&... v) {
                    if ((v.has_value() && ...))
                        down.sendNext(Tuple(*v...));
                }, latest);
            }
            void complete()
            {
                if (++completed == sizeof...(Ts))
                    down.sendCompleted();
            }
        };
        auto st = detail::stateFor<State>(down);
        auto subscribeEach = [&]<size_t... I>(std::index_sequence<I...>) {
            (st->subscriptions.push_back(sources.subscribe(Observer<Ts>{
                 [st](const Ts& v) {
                     std::get<I>(st->latest) = v;
                     st->send();
                 },
                 [st] { st->complete(); }})),
             ...);
        };
        subscribeEach(std::index_sequence_for<Ts...>{});
        return Subscription([st] {
            for (auto& s : st->subscriptions)
                s.cancel();
        });
    });
}

// Sends every value of every source as it comes. Completes when all have completed.
template <class T, class... More>
Signal<T> merge(const Signal<T>& first, const More&... more)
{
    std::vector<Signal<T>> all{first, Signal<T>(more)...};
    return Signal<T>([all](Observer<T> down) {
        struct State {
            Observer<T> down;
            size_t running = 0;
            std::vector<Subscription> sources;
        };
        auto st = detail::stateFor<State>(down);
        st->running = all.size();
        for (const auto& s : all) {
            st->sources.push_back(s.subscribe(Observer<T>{[st](const T& v) { st->down.sendNext(v); }, [st] {
                if (--st->running == 0)
                    st->down.sendCompleted();
            }}));
        }
        return Subscription([st] {
            for (auto& s : st->sources)
                s.cancel();
        });
    });
}

namespace detail {

// The observer list behind subjects, observables and the notification centre. Observers may be
// added, removed and sent to from any thread (sends from one thread arrive in order); one that
// is removed while a value is being delivered gets nothing after. With replay, the last value
// is kept and handed to each new observer at once.
template <class T>
class Hub : public std::enable_shared_from_this<Hub<T>> {
public:
    explicit Hub(bool replay, std::optional<T> initial = std::nullopt)
        : m_replay(replay)
        , m_last(std::move(initial))
    {
    }

    Subscription add(Observer<T> observer)
    {
        auto entry = std::make_shared<Entry>(std::move(observer));
        std::optional<T> replayed;
        bool completed;
        {
            std::lock_guard g(m_mutex);
            completed = m_completed;
            if (!completed)
                m_entries.push_back(entry);
            replayed = m_last;
        }
        if (replayed)
            entry->observer.sendNext(*replayed);
        if (completed) {
            entry->observer.sendCompleted();
            return Subscription();
        }
        return Subscription([hub = this->weak_from_this(), weakEntry = std::weak_ptr<Entry>(entry)] {
            if (auto e = weakEntry.lock()) {
                e->active = false;
                if (auto h = hub.lock())
                    h->remove(e.get());
            }
        });
    }

    void sendNext(const T& value)
    {
        auto self = this->shared_from_this(); // an observer may destroy the owner
        std::vector<std::shared_ptr<Entry>> entries;
        uint64_t version;
        {
            std::lock_guard g(m_mutex);
            if (m_completed)
                return;
            if (m_replay)
                m_last = value;
            version = ++m_version;
            entries = m_entries;
        }
        for (const auto& e : entries) {
            // A value stored from inside a callback has already reached everyone; this older
            // one must not follow it.
            if (m_replay && m_version != version)
                break;
            if (e->active)
                e->observer.sendNext(value);
        }
    }

    void sendCompleted()
    {
        auto self = this->shared_from_this();
        std::vector<std::shared_ptr<Entry>> entries;
        {
            std::lock_guard g(m_mutex);
            if (std::exchange(m_completed, true))
                return;
            entries.swap(m_entries);
        }
        for (const auto& e : entries) {
            if (e->active.exchange(false))
                e->observer.sendCompleted();
        }
    }

    // Replaces the kept value without telling anyone.
    void store(T value)
    {
        std::lock_guard g(m_mutex);
        m_last = std::move(value);
    }
    // The kept value; read it on the thread that sends.
    const std::optional<T>& last() const { return m_last; }

    // Drops every observer without a word (a process reset).
    void clear()
    {
        std::vector<std::shared_ptr<Entry>> entries;
        {
            std::lock_guard g(m_mutex);
            entries.swap(m_entries);
        }
        for (const auto& e : entries)
            e->active = false;
    }

private:
    struct Entry {
        explicit Entry(Observer<T> o) : observer(std::move(o)) {}
        Observer<T> observer;
        std::atomic<bool> active = true;
    };

    void remove(const Entry* entry)
    {
        std::lock_guard g(m_mutex);
        std::erase_if(m_entries, [entry](const auto& e) { return e.get() == entry; });
    }

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
    const bool m_replay;
    std::optional<T> m_last;
    std::atomic<uint64_t> m_version = 0;
    bool m_completed = false;
};

template <class T>
std::function<Subscription(Observer<T>)> subscribeTo(std::weak_ptr<Hub<T>> hub)
{
    return [hub = std::move(hub)](Observer<T> observer) {
        if (auto h = hub.lock())
            return h->add(std::move(observer));
        observer.sendCompleted(); // its source is gone
        return Subscription();
    };
}

} // namespace detail

// A signal that its owner feeds by hand (the calls of a delegate method, the taps of a button).
// No replay: a subscriber gets what is sent after it subscribed.
//   core::Subject<Unit> m_taps;  ...  m_taps.sendNext();  ...  m_taps.subscribe(onTap)
// Thread-safe; values arrive on the sending thread. Destroying the subject completes its
// subscribers; a Signal copied from it outlives it and completes new subscribers at once.
template <class T>
class Subject : public Signal<T> {
public:
    Subject() : Subject(std::make_shared<detail::Hub<T>>(false)) {}
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;
    ~Subject() { m_hub->sendCompleted(); }

    void sendNext(const T& value) { m_hub->sendNext(value); }
    void sendNext()
        requires std::same_as<T, Unit>
    {
        m_hub->sendNext(Unit{});
    }
    void sendCompleted() { m_hub->sendCompleted(); }

protected:
    explicit Subject(std::shared_ptr<detail::Hub<T>> hub)
        : Signal<T>(detail::subscribeTo<T>(hub))
        , m_hub(std::move(hub))
    {
    }

    std::shared_ptr<detail::Hub<T>> m_hub;
};

// A subject that hands its last value (if it has sent one) to each new subscriber at once.
// After completion a new subscriber gets the last value and the completion.
template <class T>
class ReplaySubject : public Subject<T> {
public:
    ReplaySubject() : Subject<T>(std::make_shared<detail::Hub<T>>(true)) {}
};

} // namespace core
