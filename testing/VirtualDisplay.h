#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include <spawn.h>

namespace lmtest {

// Runs a program with arguments, no shell; answers its exit status (-1 when it cannot start).
// With background, it answers 0 once started and leaves the process's id there.
int runProgram(const std::vector<std::string>& args, pid_t* background = nullptr, const posix_spawn_file_actions_t* actions = nullptr);

// A virtual X server on the first free display, for windows no person sees (display tests,
// window benchmarks). failure says why it did not start (empty when it runs).
//   VirtualDisplay x;  x.start();  if (x.failure.empty()) setenv("DISPLAY", x.display.c_str(), 1);
// Destroying it stops the server.
struct VirtualDisplay {
    pid_t pid = 0;
    std::string display;
    std::string failure;

    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay() { stop(); }

    void start();
    void stop();
};

} // namespace lmtest
