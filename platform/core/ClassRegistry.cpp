#include "platform/core/ClassRegistry.h"

#include <map>
#include <mutex>

namespace core {

namespace {
struct Registry {
    std::mutex mutex;
    std::map<std::string, ClassRegistry::Factory, std::less<>> factories;
};

Registry& registry()
{
    static Registry r;
    return r;
}
} // namespace

void ClassRegistry::add(std::string name, Factory factory)
{
    auto& r = registry();
    std::lock_guard g(r.mutex);
    r.factories[std::move(name)] = std::move(factory);
}

bool ClassRegistry::isRegistered(std::string_view name)
{
    auto& r = registry();
    std::lock_guard g(r.mutex);
    return r.factories.count(name) > 0;
}

Value ClassRegistry::make(std::string_view name)
{
    Factory factory;
    {
        auto& r = registry();
        std::lock_guard g(r.mutex);
        auto it = r.factories.find(name);
        if (it == r.factories.end())
            return {};
        factory = it->second;
    }
    // Constructed outside the lock: a constructor may create other registered classes.
    return factory();
}

} // namespace core
