// The client program itself, run headless as a person's first and second launch would run it
// (`lmcourse --screenshot`, the embedded demo platform beside it): the peak resident memory of the
// whole process from start to its first drawn screen, and the wall time. The first launch opens the
// guide; the second, in the same home, opens the discover tab.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Run {
    bool ok = false;
    double peakMB = 0, seconds = 0;
};

// Runs the program with HOME set to home; its own peak comes back with its exit.
Run runClient(const fs::path& home, const fs::path& screenshot)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("HOME=", 0) != 0)
            env.emplace_back(*e);
    env.push_back("HOME=" + home.string());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = LM_CLIENT_PROGRAM, flag = "--screenshot", file = screenshot.string();
    char* argv[] = {program.data(), flag.data(), file.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Run run;
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMB = double(usage.ru_maxrss) / 1024; // kilobytes on Linux
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(screenshot);
    return run;
}

void BM_HeadlessFirstScreen(benchmark::State& state)
{
    const fs::path home = fs::temp_directory_path() / ("lm-memory-bench-" + std::to_string(::getpid()));
    std::error_code ignored;
    for (auto _ : state) {
        fs::remove_all(home, ignored);
        fs::create_directories(home);
        const Run first = runClient(home, home / "first.png");
        const Run second = runClient(home, home / "second.png");
        if (!first.ok || !second.ok) {
            state.SkipWithError("the client did not draw its first screen");
            break;
        }
        state.SetIterationTime(first.seconds + second.seconds);
        state.counters["guide_peak_MB"] = first.peakMB;
        state.counters["discover_peak_MB"] = second.peakMB;
    }
    fs::remove_all(home, ignored);
}
BENCHMARK(BM_HeadlessFirstScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
