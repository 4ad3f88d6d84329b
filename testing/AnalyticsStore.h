#pragma once

// The analytics store read as the tracker uses it: on the store's queue, behind the work queued
// there so far (the shared store checks that its calls run there).
//   auto text = lmtest::onAnalyticsStore([](QSDatabase& store) { return store.jsonStringForUploading(); });

#include <optional>
#include <type_traits>
#include <utility>

#include "app/analytics/QSDatabase.h"
#include "platform/core/Dispatch.h"

namespace lmtest {

// Runs use with the shared store on its queue and answers what use answers.
template <class F>
auto onAnalyticsStore(F use)
{
    using Result = std::invoke_result_t<F&, QSDatabase&>;
    if constexpr (std::is_void_v<Result>) {
        QSDatabase::queue()->sync([&] { use(*QSDatabase::sharedDatabase()); });
    } else {
        std::optional<Result> result;
        QSDatabase::queue()->sync([&] { result.emplace(use(*QSDatabase::sharedDatabase())); });
        return std::move(*result);
    }
}

} // namespace lmtest
