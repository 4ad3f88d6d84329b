#pragma once

namespace lmtest {

// From the next fresh process on: the network status is a fake at Wi-Fi, never the machine's, and
// nothing sent may leave the machine, served or not. Idempotent.
void useNetworkFakes();

} // namespace lmtest
