#pragma once

#include "platform/core/JsonFwd.h"
#include "platform/core/Signal.h"

// What the live classroom uses of the application's push client: a reconnect at each entry and
// its three signals (message arrays, connection results, disconnections), all on the main thread.
namespace LMLivePushChannel {
void connect();
core::Signal<core::Json> messages();
core::Signal<bool> connects();
core::Signal<core::Unit> disconnects();
} // namespace LMLivePushChannel
