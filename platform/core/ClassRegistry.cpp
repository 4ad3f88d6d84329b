#include "platform/core/ClassRegistry.h"

#include <map>
#include <mutex>
#include <typeindex>

namespace core {

namespace {
struct Entry {
    ClassRegistry::Factory factory;
    Value info;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Entry, std::less<>> classes;
    std::map<std::type_index, std::string> names;
};

Registry& registry()
{
    static Registry r;
    return r;
}
} // namespace

void ClassRegistry::add(std::string name, const std::type_info& type, Factory factory, Value info)
{
    auto& r = registry();
    std::lock_guard g(r.mutex);
    r.names[std::type_index(type)] = name;
    r.classes[std::move(name)] = Entry{std::move(factory), std::move(info)};
}

bool ClassRegistry::isRegistered(std::string_view name)
{
    auto& r = registry();
    std::lock_guard g(r.mutex);
    return r.classes.count(name) > 0;
}

std::string ClassRegistry::nameOf(const std::type_info& type)
{
    auto& r = registry();
    std::lock_guard g(r.mutex);
    auto it = r.names.find(std::type_index(type));
    return it == r.names.end() ? std::string() : it->second;
}

Value ClassRegistry::classInfo(std::string_view name)
{
    auto& r = registry();
    std::lock_guard g(r.mutex);
    auto it = r.classes.find(name);
    return it == r.classes.end() ? Value() : it->second.info;
}

Value ClassRegistry::make(std::string_view name)
{
    Factory factory;
    {
        auto& r = registry();
        std::lock_guard g(r.mutex);
        auto it = r.classes.find(name);
        if (it == r.classes.end())
            return {};
        factory = it->second.factory;
    }
    // Constructed outside the lock: a constructor may create other registered classes.
    return factory();
}

} // namespace core
