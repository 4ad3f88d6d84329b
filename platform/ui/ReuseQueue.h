#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// Views waiting to be shown again, by reuse identifier, and the makers registered for
// identifiers. A view taken out of the queue gets prepareForReuse before it is handed back.
// Shared by the table and the collection view; main thread only.
template <class V>
class ReuseQueue {
public:
    // Makes a view for the identifier it is given.
    using Factory = std::function<std::shared_ptr<V>(const std::string& identifier)>;

    void registerFactory(const std::string& identifier, Factory make) { m_factories[identifier] = std::move(make); }
    bool hasFactory(const std::string& identifier) const { return m_factories.count(identifier) > 0; }

    void enqueue(const std::string& identifier, std::shared_ptr<V> view)
    {
        if (!identifier.empty() && view)
            m_queues[identifier].push_back(std::move(view));
    }

    // A queued view made ready for reuse; else, when makeIfEmpty, a new one from the
    // registered factory; else null.
    std::shared_ptr<V> dequeue(const std::string& identifier, bool makeIfEmpty)
    {
        if (auto it = m_queues.find(identifier); it != m_queues.end() && !it->second.empty()) {
            auto view = std::move(it->second.back());
            it->second.pop_back();
            view->prepareForReuse();
            return view;
        }
        if (!makeIfEmpty)
            return nullptr;
        auto f = m_factories.find(identifier);
        return f != m_factories.end() && f->second ? f->second(identifier) : nullptr;
    }

    size_t queuedCount(const std::string& identifier) const
    {
        auto it = m_queues.find(identifier);
        return it == m_queues.end() ? 0 : it->second.size();
    }

private:
    std::map<std::string, std::vector<std::shared_ptr<V>>> m_queues;
    std::map<std::string, Factory> m_factories;
};

} // namespace ui
