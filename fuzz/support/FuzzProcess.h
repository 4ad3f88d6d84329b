#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace lmfuzz {

// Sets up the process a target runs in once: fresh process state, a temporary home (removed at
// exit) and a virtual clock, as tests have. Targets call it from LLVMFuzzerInitialize.
void initProcess();
// Drops every process-wide object, as a new launch would, keeping the home and its files.
void relaunch();

inline std::string_view text(const uint8_t* data, size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// Splits an input at its first newline: a target that takes two values (a topic and a payload, a
// header and an address) reads both from one input.
inline std::pair<std::string, std::string> splitFirstLine(std::string_view input)
{
    const size_t at = input.find('\n');
    if (at == std::string_view::npos)
        return {std::string(input), {}};
    return {std::string(input.substr(0, at)), std::string(input.substr(at + 1))};
}

} // namespace lmfuzz
