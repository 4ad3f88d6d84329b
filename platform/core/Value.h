#pragma once

#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <variant>

#include "platform/core/JsonFwd.h"

namespace core {

// One entry of a route query or a user-info map: text, number, bool, JSON, a shared object,
// or a callback. Scalar reads are lenient like the JSON readers (a number read as text gives
// its digits); objects and callbacks come back only as the type they were stored as.
//   ValueMap query{{"courseId", 42}, {"course", item}, {"Complete", std::function{[](bool ok) {}}}};
//   auto item = at(query, "course").object<LMCourseItem>();   // nullptr for anything else
// A plain value type; copies share the object and the callback.
class Value {
public:
    enum class Type { Null, Text, Integer, Real, Bool, Json, Object, Callback };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(const char* text) : m_data(std::string(text ? text : "")) {}
    Value(std::string text) : m_data(std::move(text)) {}
    Value(std::string_view text) : m_data(std::string(text)) {}
    Value(bool b) : m_data(b) {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    Value(I i) : m_data(static_cast<int64_t>(i)) {}
    template <std::floating_point F>
    Value(F f) : m_data(static_cast<double>(f)) {}
    Value(core::Json json);
    // A null pointer makes a null value, as nil cannot sit in a dictionary.
    template <class T>
    Value(std::shared_ptr<T> object);
    // Lambdas go in through std::function's deduction: Value(std::function{[](bool) {}}).
    template <class R, class... A>
    Value(std::function<R(A...)> fn);
    // A raw pointer would silently become a bool.
    template <class T>
    Value(T*) = delete;

    Type type() const { return static_cast<Type>(m_data.index()); }
    bool isNull() const { return type() == Type::Null; }

    std::string text() const;
    int intValue() const;
    int64_t int64Value() const;
    double doubleValue() const;
    bool boolValue() const;
    // Text, numbers, bools and JSON as JSON; null for the rest.
    core::Json json() const;

    // The object when it is a T, derives from T, or its dynamic type is T; else nullptr.
    template <class T>
    std::shared_ptr<T> object() const;
    // The callback when it was stored with exactly this signature; else an empty function.
    template <class Sig>
    std::function<Sig> callback() const;

private:
    struct ObjectRef {
        std::shared_ptr<void> ptr;
        const std::type_info* staticType = nullptr;
        const std::type_info* dynamicType = nullptr;
        void* complete = nullptr; // the most-derived object, for a match on the dynamic type
        void (*throwAsStatic)(void*) = nullptr;
    };
    struct CallbackRef {
        std::any fn;
    };
    // Held by pointer so that naming a value needs only the JSON forward declaration; copies share
    // the value, which nothing changes in place.
    struct JsonRef {
        std::shared_ptr<const core::Json> json;
    };

    template <class F>
    auto readScalar(F read) const;

    std::variant<std::monostate, std::string, int64_t, double, bool, JsonRef, ObjectRef, CallbackRef> m_data;
};

using ValueMap = std::map<std::string, Value, std::less<>>;

// The entry under key, or a shared null value.
const Value& at(const ValueMap& map, std::string_view key);

template <class T>
Value::Value(std::shared_ptr<T> object)
{
    static_assert(!std::is_void_v<T>, "store the object with its own type");
    if (!object)
        return;
    using Stored = std::remove_cv_t<T>;
    ObjectRef ref;
    ref.ptr = std::const_pointer_cast<Stored>(object);
    ref.staticType = &typeid(Stored);
    if constexpr (std::is_polymorphic_v<Stored>) {
        ref.dynamicType = &typeid(*object);
        ref.complete = const_cast<void*>(dynamic_cast<const volatile void*>(object.get()));
    }
    // Throwing the pointer and catching it as a base is the one language means of asking
    // "is this a base of the stored type" when the base is known only later.
    ref.throwAsStatic = [](void* p) { throw static_cast<Stored*>(p); };
    m_data = std::move(ref);
}

template <class R, class... A>
Value::Value(std::function<R(A...)> fn)
{
    if (fn)
        m_data = CallbackRef{std::move(fn)};
}

template <class T>
std::shared_ptr<T> Value::object() const
{
    const auto* ref = std::get_if<ObjectRef>(&m_data);
    if (!ref)
        return nullptr;
    using U = std::remove_cv_t<T>;
    if (*ref->staticType == typeid(U))
        return std::static_pointer_cast<U>(ref->ptr);
    if (ref->dynamicType && *ref->dynamicType == typeid(U))
        return std::shared_ptr<U>(ref->ptr, static_cast<U*>(ref->complete));
    if constexpr (std::is_class_v<U>) {
        try {
            ref->throwAsStatic(ref->ptr.get());
        } catch (U* base) {
            return std::shared_ptr<U>(ref->ptr, base);
        } catch (...) {
        }
    }
    return nullptr;
}

template <class Sig>
std::function<Sig> Value::callback() const
{
    const auto* ref = std::get_if<CallbackRef>(&m_data);
    if (!ref)
        return {};
    const auto* fn = std::any_cast<std::function<Sig>>(&ref->fn);
    return fn ? *fn : std::function<Sig>();
}

} // namespace core
