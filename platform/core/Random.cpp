#include "platform/core/Random.h"

#include <mutex>
#include <random>

#include "platform/core/ProcessState.h"

namespace core {

namespace {

struct State {
    std::mutex mutex;
    std::mt19937_64 engine{std::random_device{}()};
    Random::Source source;

    void reset()
    {
        std::lock_guard g(mutex);
        engine.seed(std::random_device{}());
        source = nullptr;
    }
};

State& state()
{
    return ProcessLocal<State>::get();
}

} // namespace

uint64_t Random::next()
{
    auto& s = state();
    Source source;
    {
        std::lock_guard g(s.mutex);
        if (!s.source)
            return s.engine();
        source = s.source;
    }
    // Called unlocked: a test source may itself draw from elsewhere.
    return source();
}

uint32_t Random::next32() { return static_cast<uint32_t>(next() >> 32); }

uint32_t Random::uniform(uint32_t upperBound)
{
    if (upperBound < 2)
        return 0;
    // Draws below this threshold would favour the small results.
    const uint32_t threshold = uint32_t(-upperBound) % upperBound;
    for (;;) {
        const uint32_t r = next32();
        if (r >= threshold)
            return r % upperBound;
    }
}

double Random::unit() { return double(next() >> 11) * 0x1.0p-53; }

void Random::setSeed(uint64_t seed)
{
    auto& s = state();
    std::lock_guard g(s.mutex);
    s.engine.seed(seed);
    s.source = nullptr;
}

void Random::setSource(Source source)
{
    auto& s = state();
    std::lock_guard g(s.mutex);
    s.source = std::move(source);
}

} // namespace core
