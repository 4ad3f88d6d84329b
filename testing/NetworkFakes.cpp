#include "testing/NetworkFakes.h"

#include "platform/net/Reachability.h"
#include "platform/net/Settings.h"
#include "testing/Fresh.h"

namespace lmtest {

// Registers a fresh-process step, once per process however often called, that routes only known
// hosts and fakes Wi-Fi reachability.
void useNetworkFakes()
{
    static const bool added = [] {
        addFreshStep([] {
            net::setOnlyRoutedHosts(true);
            net::Reachability::shared().useFake(net::ReachabilityStatus::ViaWiFi);
        });
        return true;
    }();
    (void)added;
}

} // namespace lmtest
