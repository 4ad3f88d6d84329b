// The push connection over loopback: targeted messages per second through "/specify" with their
// acknowledgements, and the latency from the broker's publish to the delegate call.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/push-sdk-ios/DruminClient.h"
#include "demo/MqttBroker.h"
#include "platform/core/RunLoop.h"
#include "bench/support/Smoke.h"
#include "testing/Fresh.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
const char* const kDomain = "pz.course";

// Records whether the connection succeeded, a running count of delivered messages, and the time of
// the latest delivery.
struct Receiver : DruminDelegate {
    bool connected = false;
    size_t received = 0;
    Clock::time_point last;
    void druminClientDidConnect(DruminClient&, bool success) override { connected = success; }
    void druminClient_didRegisterDeviceResponse(DruminClient&, int32_t) override {}
    void druminClient_didReceiveSpecifyMessage(DruminClient&, const core::Json& m) override
    {
        // The count grows by m.size() per delivery, which is what the targets below compare
        // against.
        received += m.size();
        last = Clock::now();
    }
};

struct Connection {
    fs::path home;
    lmdemo::MqttBroker broker;
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    std::shared_ptr<DruminClient> client;
    uint64_t nextId = 0;

    Connection()
    {
        home = lmtest::freshProcess();
        broker.start();
        broker.servePush(kDomain, {});
        // The client must exist before connect(), and connect() must come after setHost() so it
        // reaches the loopback broker.
        client = DruminClient::initWithDelegate(receiver, std::nullopt, kDomain, "0123456789abcdef0123456789abcdef", "TOKEN");
        client->setHost("127.0.0.1", uint16_t(broker.port()));
        client->connect();
        core::RunLoop::main().runUntil([&] { return receiver->connected; }, 10);
    }
    ~Connection()
    {
        // The client is released first, so it is gone before the broker it talks to stops.
        client.reset();
        broker.stop();
        fs::remove_all(home);
    }

    core::Json element()
    {
        // The ids run m1, m2, and so on, with the same counter used as the timestamp, so every
        // element is distinct.
        const std::string id = "m" + std::to_string(++nextId);
        return {{"msgId", id}, {"user", "7"}, {"type", 1}, {"timestamp", nextId}, {"message", {{"content", R"({"value":{"type":1}})"}}}};
    }
};

void BM_SpecifyThroughput(benchmark::State& state)
{
    Connection c;
    const size_t batch = size_t(state.range(0));
    size_t messages = 0;
    for (auto _ : state) {
        // Each iteration waits for 200 more messages, published as 200 / batch publishes. For
        // example, batch 20 gives 10 publishes of 20, and batch 1 gives 200 of 1.
        const size_t target = c.receiver->received + 200;
        const size_t acks = c.broker.publishes().size() + 200 / batch;
        for (size_t i = 0; i < 200 / batch; ++i) {
            core::Json elements = core::Json::array();
            for (size_t j = 0; j < batch; ++j)
                elements.push_back(c.element());
            c.broker.publishBatch(kDomain, "/specify", elements);
        }
        // The wait needs both the deliveries and the broker's publish count to reach their
        // targets.
        core::RunLoop::main().runUntil([&] { return c.receiver->received >= target && c.broker.publishes().size() >= acks; }, 30);
        messages += 200;
    }
    // kIsRate divides the total messages by the run's time, giving messages per second.
    state.counters["messages/s"] = benchmark::Counter(double(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpecifyThroughput)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PublishToDelegateLatency(benchmark::State& state)
{
    Connection c;
    std::vector<double> latencies;
    for (auto _ : state) {
        const size_t target = c.receiver->received + 1;
        const auto sent = Clock::now();
        c.broker.publishBatch(kDomain, "/specify", core::Json::array({c.element()}));
        core::RunLoop::main().runUntil([&] { return c.receiver->received >= target; }, 10);
        // Measured from just before the publish to the delegate's timestamp of the latest
        // delivery.
        latencies.push_back(std::chrono::duration<double, std::micro>(c.receiver->last - sent).count());
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_us"] = latencies[latencies.size() / 2];
        // The index is capped at the last element. For 2000 samples it is 1980, and for 20 it is
        // min(19, 19) = 19.
        state.counters["p99_us"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
}
BENCHMARK(BM_PublishToDelegateLatency)->Iterations(lmbench::full(2000, 20))->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
