#pragma once

#include <string>
#include <string_view>

namespace core {

// Names the calling thread as tools show it (top -H, ps -L, /proc/PID/task/TID/comm), so a
// count of threads per name tells which part of the program holds them. The system keeps the
// first 15 bytes.
//   std::thread([] { core::setCurrentThreadName("http-transfer"); ... });
// Any thread.
void setCurrentThreadName(std::string_view name);
std::string currentThreadName();

} // namespace core
