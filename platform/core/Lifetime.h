#pragma once

#include <utility>
#include <vector>

#include "platform/core/Subscription.h"

namespace core {

// A bag of subscriptions that a screen or view owns, so everything it observes ends with it,
// the newest subscription first.
//   core::Lifetime m_lifetime; // last field but the weak-pointer factory
//   m_lifetime += center.addObserver("updateCourse", nullptr, guarded(weak, [this](auto&) { reload(); }));
// Main thread. clear() may be called from inside one of its own subscriptions' callbacks.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    ~Lifetime() { clear(); }

    void add(Subscription subscription) { m_subscriptions.push_back(std::move(subscription)); }
    Lifetime& operator+=(Subscription subscription)
    {
        add(std::move(subscription));
        return *this;
    }
    // Ends every subscription, newest first. Subscriptions added meanwhile are kept.
    void clear()
    {
        auto ending = std::exchange(m_subscriptions, {});
        while (!ending.empty()) {
            ending.back().cancel();
            ending.pop_back();
        }
    }
    size_t size() const { return m_subscriptions.size(); }

private:
    std::vector<Subscription> m_subscriptions;
};

} // namespace core
