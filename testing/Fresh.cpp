#include "testing/Fresh.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/DateFormatter.h"
#include "platform/core/Paths.h"
#include "platform/core/ProcessState.h"

namespace lmtest {

namespace {
std::filesystem::path makeTempHome()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "lmtest-XXXXXX").string();
    char* dir = ::mkdtemp(tmpl.data());
    return dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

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

void Fresh::runUntil(const std::function<bool()>& pred, core::Seconds timeout)
{
    ASSERT_TRUE(loop().runUntil(pred, timeout)) << "condition not met within " << timeout << " s";
}

} // namespace lmtest
