/*
 * Prepares the fuzz process once and resets it between inputs. initProcess stores a fresh home,
 * removes it at exit, and fixes the network, clock and locale. relaunch runs pending work, resets
 * process-wide state and restores the same home, so files persist across relaunches.
 */
#include "fuzz/support/FuzzProcess.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/core/DateFormatter.h"
#include "platform/core/Paths.h"
#include "platform/core/ProcessState.h"
#include "platform/core/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/net/Settings.h"
#include "testing/Fresh.h"

namespace lmfuzz {

namespace {

std::filesystem::path& home()
{
    // Empty until initProcess fills it; that emptiness is what stops setup from running twice.
    static std::filesystem::path path;
    return path;
}

void removeHome()
{
    std::error_code ec;
    std::filesystem::remove_all(home(), ec);
}

// Requests go nowhere: only routed hosts, and there are none.
void closeNetwork()
{
    net::setOnlyRoutedHosts(true);
    net::Reachability::shared().useFake(net::ReachabilityStatus::ViaWiFi);
}

} // namespace

void initProcess()
{
    if (!home().empty())
        return;
    home() = lmtest::freshProcess();
    std::atexit(removeHome);
    closeNetwork();
    core::RunLoop::main().useVirtualClock();
    core::DateFormatter::setDefaultTimeZone("Asia/Shanghai");
    core::DateFormatter::setDefaultLocale("zh_CN");
}

void relaunch()
{
    core::RunLoop::main().runUntilIdle();
    core::ProcessState::resetAll();
    // Set after resetAll, so the relaunched process keeps the same home and its files.
    core::Paths::setHome(home());
    closeNetwork();
}

} // namespace lmfuzz
