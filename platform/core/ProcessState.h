#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace core {

// The values a process-local value uses while it is being reset (see ProcessLocal).
template <class... T>
struct DependsOn {};

// One call gives each test a clean process: every ProcessLocal value made so far is reset.
// A value is reset before the values it depends on, so its reset may still use them; the order
// follows the declared dependencies alone, never the order of first use.
class ProcessState {
public:
    static void resetAll();
};

// Lets ProcessLocal make and reset a class whose constructor and reset (resetForTesting() or
// reset()) are private.
struct ProcessAccess {
    template <class T>
    static T* make() { return new T(); }

    template <class T>
    static void reset(T& value)
    {
        if constexpr (requires { value.resetForTesting(); })
            value.resetForTesting();
        else if constexpr (requires { value.reset(); })
            value.reset();
        else
            value = T();
    }
};

namespace detail {
struct ProcessSlot {
    const std::type_info* type = nullptr;
    std::function<void()> reset;
    std::vector<ProcessSlot*> dependencies;
    bool registered = false;
};
// Registers a slot once; a second registration of one type is a programmer error and aborts.
void registerProcessSlot(ProcessSlot& slot);
template <class T>
ProcessSlot& slotOf()
{
    static auto* slot = new ProcessSlot;
    return *slot;
}
} // namespace detail

// The one T of this process: made on first use (from any thread), never destroyed (workers may
// still reach it at exit), and reset by ProcessState::resetAll(): through T's reset() if it has
// one (std::optional and std::shared_ptr drop their value, to be made again on next use), else
// by assigning a fresh T. A value is named by its type, so each T is spelled with one list of
// dependencies.
//   struct Route { std::string host; };
//   Route& route() { return core::ProcessLocal<Route, core::DependsOn<core::UserDefaults>>::get(); }
template <class T, class Dependencies = DependsOn<>>
class ProcessLocal;

template <class T, class... D>
class ProcessLocal<T, DependsOn<D...>> {
public:
    static T& get()
    {
        static T* value = [] {
            T* v = ProcessAccess::make<T>();
            auto& slot = detail::slotOf<T>();
            slot.type = &typeid(T);
            slot.reset = [v] { ProcessAccess::reset(*v); };
            slot.dependencies = {&detail::slotOf<D>()...};
            detail::registerProcessSlot(slot);
            return v;
        }();
        return *value;
    }
};

// A value set from any thread and read back whole, emptied at a process reset; for the
// replaceable factories tests install. It lives in a ProcessLocal:
//   core::ProcessLocal<core::LockedValue<Factory>>::get().set(fake);
template <class T>
class LockedValue {
public:
    T get() const
    {
        std::lock_guard g(m_mutex);
        return m_value;
    }
    void set(T value)
    {
        std::lock_guard g(m_mutex);
        m_value = std::move(value);
    }
    void reset() { set(T{}); }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

// A shared object made on first use and dropped at a process reset, to be made again on next
// use; safe from any thread. It lives in a ProcessLocal:
//   return core::ProcessLocal<core::LazyShared<WUser>>::get().get();
template <class T>
class LazyShared {
public:
    template <class Make>
    std::shared_ptr<T> get(Make make)
    {
        std::lock_guard g(m_mutex);
        if (!m_value)
            m_value = make();
        return m_value;
    }
    std::shared_ptr<T> get()
    {
        return get([] { return std::make_shared<T>(); });
    }

    void reset()
    {
        std::shared_ptr<T> old;
        std::lock_guard g(m_mutex);
        old.swap(m_value);
        // old dies after the lock is let go: its destructor may ask for a new one.
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<T> m_value;
};

} // namespace core
