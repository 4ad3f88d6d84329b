// Messages the push broker delivers. First line: the topic; the rest: the payload.
#include <memory>

#include "app/push-sdk-ios/DruminClient.h"
#include "fuzz/support/FuzzProcess.h"
#include "platform/core/RunLoop.h"
#include "testing/FakeMqttSession.h"

namespace {

// Delegate that ignores connection and registration callbacks and serializes any delivered
// messages, so the message path runs through to JSON text.
struct Sink : DruminDelegate {
    void druminClientDidConnect(DruminClient&, bool) override {}
    void druminClient_didRegisterDeviceResponse(DruminClient&, int32_t) override {}
    void druminClient_didReceiveSpecifyMessage(DruminClient&, const core::Json& messages) override { core::toJsonText(messages); }
};

const char* const kDomain = "pz.course";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lmfuzz::initProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Made once and kept across inputs, so each input reaches a client that is already connected.
    static auto fakes = lmtest::FakeMqttSession::install();
    static auto sink = std::make_shared<Sink>();
    static std::shared_ptr<DruminClient> client = [] {
        auto c = DruminClient::initWithDelegate(sink, std::nullopt, kDomain, "0123456789abcdef0123456789abcdef", "TOKEN");
        c->setHost("127.0.0.1", 6001);
        c->useLongConnection();
        c->connect();
        // Accepts the session that connect just opened, then lets the run loop process it before
        // the client is used.
        fakes->last()->accept();
        core::RunLoop::main().runUntilIdle();
        // Pending answers, so their acknowledgements are read too.
        c->registerDeviceWithProductVersion("1.0", "ios");
        c->bindUser("8", "1700000000", "nonce", "signature");
        return c;
    }();
    auto [topic, payload] = lmfuzz::splitFirstLine(lmfuzz::text(data, size));
    fakes->last()->receive(topic, payload);
    // The topic is delivered both as given and with kDomain in front, so inputs reach both bare
    // and domain-prefixed topics.
    fakes->last()->receive(kDomain + topic, payload);
    core::RunLoop::main().runUntilIdle();
    // Cleared after each input, so what the client publishes does not pile up over the run.
    fakes->last()->published.clear();
    return 0;
}
