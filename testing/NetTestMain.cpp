#include <gtest/gtest.h>

#include "platform/net/Reachability.h"
#include "testing/Fresh.h"

// The main of every test program above core: tests start on Wi-Fi, never the machine's network.
int main(int argc, char** argv)
{
    lmtest::Fresh::addSetUp([] { net::Reachability::shared().useFake(net::ReachabilityStatus::ViaWiFi); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
