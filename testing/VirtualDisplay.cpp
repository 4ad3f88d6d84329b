/*
 * Starts and stops a private X server for tests. runProgram spawns a program through PATH and
 * either waits for its exit status or hands the pid back at once. start uses the background form
 * and learns the display number through a pipe that the server writes to. When no number arrives,
 * start calls stop itself, so pid is 0 again after a failed start.
 */
#include "testing/VirtualDisplay.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lmtest {

int runProgram(const std::vector<std::string>& args, pid_t* background, const posix_spawn_file_actions_t* actions)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The child gets this process's environment through environ, so variables set before the call,
    // DISPLAY among them, reach it.
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
        return -1;
    if (background) {
        *background = pid;
        return 0;
    }
    int status = 0;
    // A failed waitpid and an exit by signal both answer -1, the same as a program that could not
    // start.
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void VirtualDisplay::start()
{
    int fds[2];
    if (pipe(fds) != 0) {
        failure = "no pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the write end, passed by number in the arguments, is meant for the server, so the child
    // closes its copy of the read end.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // -noreset: by default the server resets when its last client leaves, and a window opened
    // during the reset finds no display at all.
    const int started = runProgram({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x1400x24", "-nolisten", "tcp", "-noreset"},
                                   &pid, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once. If the server dies before writing, the read below
    // then sees end of file instead of blocking.
    close(fds[1]);
    if (started != 0) {
        close(fds[0]);
        failure = "Xvfb is not installed (scripts/setup installs it)";
        return;
    }
    // It writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    // Each poll waits up to 10 seconds for the next byte. The loop stops on a timeout, a closed
    // pipe or the newline, so number holds only the characters before it.
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        // stop, not just a return: the server may be running even though it never wrote a number.
        stop();
        failure = "Xvfb did not start";
        return;
    }
    display = ":" + number;
}

void VirtualDisplay::stop()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid = 0;
}

} // namespace lmtest
