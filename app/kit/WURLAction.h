#pragma once

#include <string>

#include "platform/core/Value.h"

// A route to open later: the address, its query and whether the move is animated. Rows carry
// one and the table screen hands it to the navigator when the row is selected.
//   item->applyAction(WURLAction{"lm://courseDetail", {{"courseId", "12"}}});
struct WURLAction {
    std::string url;
    core::ValueMap query;
    bool animated = true;
};
