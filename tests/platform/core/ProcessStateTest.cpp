#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/ProcessState.h"
#include "testing/Fresh.h"

using namespace core;

namespace {

std::vector<std::string>& resets()
{
    static std::vector<std::string> log;
    return log;
}

// A store, a cache built on it, and a session that writes both, declared in that order of use.
struct Store {
    void reset() { resets().push_back("store"); }
};
struct Cache {
    void reset() { resets().push_back("cache"); }
};
struct Session {
    void reset() { resets().push_back("session"); }
};
Store& store() { return ProcessLocal<Store>::get(); }
Cache& cache() { return ProcessLocal<Cache, DependsOn<Store>>::get(); }
Session& session() { return ProcessLocal<Session, DependsOn<Cache, Store>>::get(); }

struct Counter {
    int value = 0;
};

struct Made {
    static inline int count = 0;
    Made() { ++count; }
};

} // namespace

class ProcessStateTest : public lmtest::Fresh {};

TEST_F(ProcessStateTest, DependentsResetBeforeWhatTheyUseWhateverTheOrderOfFirstUse)
{
    // The store is used last: an order taken from first use would reset it first.
    session();
    cache();
    store();
    resets().clear();
    ProcessState::resetAll();
    std::vector<std::string> seen;
    for (const auto& r : resets())
        if (r == "store" || r == "cache" || r == "session")
            seen.push_back(r);
    EXPECT_EQ(seen, (std::vector<std::string>{"session", "cache", "store"}));
}

TEST_F(ProcessStateTest, PlainValuesComeBackFreshAndSharedOnesAreMadeAgainOnNextUse)
{
    ProcessLocal<Counter>::get().value = 7;
    auto& lazy = ProcessLocal<LazyShared<Made>>::get();
    const auto first = lazy.get();
    EXPECT_EQ(lazy.get(), first);
    const int made = Made::count;

    ProcessState::resetAll();

    EXPECT_EQ(ProcessLocal<Counter>::get().value, 0);
    EXPECT_EQ(Made::count, made);
    EXPECT_NE(lazy.get(), first);
    EXPECT_EQ(Made::count, made + 1);
}
