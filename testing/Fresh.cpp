#include "testing/Fresh.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/DateFormatter.h"
#include "platform/core/Paths.h"
#include "platform/core/ProcessState.h"

namespace lmtest {

namespace {
// Homes a fixture does not tear down (benchmarks, the demo program) go when the process exits.
struct MadeHomes {
    std::vector<std::filesystem::path> paths;
    ~MadeHomes()
    {
        std::error_code ec;
        for (const auto& path : paths)
            std::filesystem::remove_all(path, ec);
    }
};

std::filesystem::path makeTempHome()
{
    // A death test's child never exits normally, so it makes its home inside the home of the test
    // that spawned it (inherited through LM_HOME), and that test's teardown removes both.
    std::filesystem::path parent = std::filesystem::temp_directory_path();
    const char* inherited = std::getenv("LM_HOME");
    if (!GTEST_FLAG_GET(internal_run_death_test).empty() && inherited && std::filesystem::is_directory(inherited))
        parent = inherited;
    std::string tmpl = (parent / "lmtest-XXXXXX").string();
    char* dir = ::mkdtemp(tmpl.data());
    if (!dir)
        return std::filesystem::temp_directory_path();
    static MadeHomes made;
    made.paths.emplace_back(dir);
    return made.paths.back();
}

// Ends a test at a wait that gave up, after the failure was reported at the wait's line.
struct WaitGaveUp : std::runtime_error {
    WaitGaveUp() : std::runtime_error("the test stopped at the wait that gave up") {}
};

std::vector<std::function<void()>>& freshSteps()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}
} // namespace

void addFreshStep(std::function<void()> step)
{
    freshSteps().push_back(std::move(step));
}

std::filesystem::path freshProcess()
{
    core::RunLoop::main().reset();
    core::ProcessState::resetAll();
    auto home = makeTempHome();
    ::setenv("LM_HOME", home.c_str(), 1);
    core::ProcessState::resetAll();
    // The app's folders live in the test's home.
    core::Paths::setHome(home);
    for (const auto& step : freshSteps())
        step();
    return home;
}

void Fresh::SetUp()
{
    m_home = freshProcess();
    if (!onRealClock())
        m_clock = loop().useVirtualClock();
    // Dates in tests must not depend on the machine's zone or language.
    core::DateFormatter::setDefaultTimeZone("Asia/Shanghai");
    core::DateFormatter::setDefaultLocale("zh_CN");
}

void Fresh::TearDown()
{
    core::RunLoop::main().reset();
    core::ProcessState::resetAll();
    std::error_code ec;
    std::filesystem::remove_all(m_home, ec);
}

void Fresh::holdClockUntil(const std::function<bool()>& pred, core::Seconds timeout, std::source_location at)
{
    if (TestTime::holdClockUntil(pred, timeout))
        return;
    const std::string late = "holdClockUntil gave up: " + TestTime::conditionGaveUp(timeout);
    [&] { GTEST_FAIL_AT(at.file_name(), int(at.line())) << late; }();
    // A fatal failure inside a helper returns only from the helper; the test must not go on.
    throw WaitGaveUp();
}

} // namespace lmtest
