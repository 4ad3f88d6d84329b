#include <gtest/gtest.h>

#include "testing/NetworkFakes.h"

// The main of every test program above core.
int main(int argc, char** argv)
{
    lmtest::useNetworkFakes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
