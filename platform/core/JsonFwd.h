#pragma once

#include <nlohmann/json_fwd.hpp>

namespace core {

// JSON from the network: member order and number-versus-text survive a round trip. Headers that
// only name the type include this; code that reads or builds values includes Json.h.
using Json = nlohmann::ordered_json;

} // namespace core
