/*
 * Keeps one process-wide locked table from class name to factory and class info, plus a reverse
 * table from type to name, which the header's templates fill and query.
 */
#include "platform/core/ClassRegistry.h"

#include <map>
#include <typeindex>

#include "platform/core/Locked.h"

namespace core {

namespace {
struct Entry {
    ClassRegistry::Factory factory;
    Value info;
};

struct Registry {
    // std::less<> lets string_view names be looked up without building a string.
    std::map<std::string, Entry, std::less<>> classes;
    std::map<std::type_index, std::string> names;
};

Locked<Registry>& registry()
{
    // A function-local static, so registrations run from other files' static initialisers find it
    // constructed whatever their order.
    static Locked<Registry> r;
    return r;
}
} // namespace

void ClassRegistry::add(std::string name, const std::type_info& type, Factory factory, Value info)
{
    registry().with([&](Registry& r) {
        // name is copied here before it is moved into the class table. A repeated name or type
        // overwrites the earlier entry.
        r.names[std::type_index(type)] = name;
        r.classes[std::move(name)] = Entry{std::move(factory), std::move(info)};
    });
}

bool ClassRegistry::isRegistered(std::string_view name)
{
    return registry().with([&](const Registry& r) { return r.classes.count(name) > 0; });
}

std::string ClassRegistry::nameOf(const std::type_info& type)
{
    return registry().with([&](const Registry& r) {
        auto it = r.names.find(std::type_index(type));
        return it == r.names.end() ? std::string() : it->second;
    });
}

Value ClassRegistry::classInfo(std::string_view name)
{
    return registry().with([&](const Registry& r) {
        auto it = r.classes.find(name);
        return it == r.classes.end() ? Value() : it->second.info;
    });
}

Value ClassRegistry::make(std::string_view name)
{
    const Factory factory = registry().with([&](const Registry& r) {
        auto it = r.classes.find(name);
        return it == r.classes.end() ? Factory() : it->second.factory;
    });
    // Constructed outside the lock: a constructor may create other registered classes.
    return factory ? factory() : Value();
}

} // namespace core
