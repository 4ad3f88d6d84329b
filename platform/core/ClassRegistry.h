#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "platform/core/Value.h"

namespace core {

// Creates objects by class name, as routes name their screen classes.
//   LM_REGISTER_CLASS(ui::ViewController, LMCourseDetailViewController);   // in its .cpp
//   auto vc = ClassRegistry::create<ui::ViewController>("LMCourseDetailViewController");
// create() answers nullptr for an unknown name or when the class is not a T; nameOf() answers
// the name an object's class was registered under. A base class may give its registered
// subclasses class-level hooks: a static member template `classInfo<Derived>()` answering an
// object, kept with the registration and answered by classInfo(name).
// Registration normally happens during static initialisation; every call is thread-safe.
// Registrations are part of the program, so a ProcessState reset keeps them.
class ClassRegistry {
public:
    using Factory = std::function<Value()>;

    template <class Base, class Derived>
    static void registerClass(std::string name)
    {
        static_assert(std::is_base_of_v<Base, Derived>, "a registered class must derive from its base");
        Value info;
        if constexpr (requires { Base::template classInfo<Derived>(); })
            info = Value(Base::template classInfo<Derived>());
        add(std::move(name), typeid(Derived), [] { return Value(std::static_pointer_cast<Derived>(std::make_shared<Derived>())); },
            std::move(info));
    }

    template <class T>
    static std::shared_ptr<T> create(std::string_view name)
    {
        return make(name).template object<T>();
    }

    static bool isRegistered(std::string_view name);
    // The registered name of exactly this class; empty when it was not registered.
    static std::string nameOf(const std::type_info& type);
    template <class T>
    static std::string nameOf(const T& object)
    {
        return nameOf(typeid(object));
    }
    // The class-level object a base gave the class at registration; null when none.
    static Value classInfo(std::string_view name);

private:
    static void add(std::string name, const std::type_info& type, Factory factory, Value info);
    static Value make(std::string_view name);
};

// Registers Derived under its own name at start-up; Derived is the plain class name, written as
// a route map names it. A static library drops object files that nothing references, so a
// library of self-registering classes must be linked whole.
#define LM_REGISTER_CLASS(Base, Derived)                                                                 \
    [[maybe_unused]] static const bool lmRegistered_##Derived = [] {                                     \
        ::core::ClassRegistry::registerClass<Base, Derived>(#Derived);                                   \
        return true;                                                                                     \
    }()

} // namespace core
