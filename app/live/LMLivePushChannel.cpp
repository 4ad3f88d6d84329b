/*
 * Forwards the classroom's connect call and its three signals to the application's push client
 * when that header exists, mapping disconnections to Unit values. Without it, connect does nothing
 * and the signals come from process-local subjects.
 */
#include "app/live/LMLivePushChannel.h"

#include "platform/core/Json.h"

#if __has_include("app/messages/PZPushClient.h")
#include "app/messages/PZPushClient.h"

namespace LMLivePushChannel {
void connect() { PZPushClient::sharedInstance()->connectDruminClient(); }
core::Signal<core::Json> messages() { return PZPushClient::sharedInstance()->messageSignal(); }
core::Signal<bool> connects() { return PZPushClient::sharedInstance()->connectSignal(); }
core::Signal<core::Unit> disconnects()
{
    return PZPushClient::sharedInstance()->disconnectSignal().map([](const auto&) { return core::Unit{}; });
}
} // namespace LMLivePushChannel
#else
#include "platform/core/ProcessState.h"

namespace {
struct Channel {
    core::Subject<core::Json> messages;
    core::Subject<bool> connects;
    core::Subject<core::Unit> disconnects;
    void reset() {}
};
// There is one Channel per process through ProcessLocal, and its reset has nothing to clear.
Channel& channel() { return core::ProcessLocal<Channel>::get(); }
} // namespace

namespace LMLivePushChannel {
void connect() {}
core::Signal<core::Json> messages() { return channel().messages; }
core::Signal<bool> connects() { return channel().connects; }
core::Signal<core::Unit> disconnects() { return channel().disconnects; }
} // namespace LMLivePushChannel
#endif
