#include "platform/core/Random.h"

#include <optional>
#include <random>

#include "platform/core/Locked.h"
#include "platform/core/ProcessState.h"

namespace core {

namespace {

struct State {
    std::mt19937_64 engine{std::random_device{}()};
    Random::Source source;
};

Locked<State>& state()
{
    return ProcessLocal<Locked<State>>::get();
}

} // namespace

uint64_t Random::next()
{
    Source source;
    const auto drawn = state().with([&](State& s) -> std::optional<uint64_t> {
        if (!s.source)
            return s.engine();
        source = s.source;
        return std::nullopt;
    });
    // A source is called unlocked: a test source may itself draw from elsewhere.
    return drawn ? *drawn : source();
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
    Source old;
    state().with([&](State& s) {
        s.engine.seed(seed);
        std::swap(s.source, old);
    });
}

void Random::setSource(Source source)
{
    state().with([&](State& s) { std::swap(s.source, source); });
    // The old source dies here, unlocked.
}

} // namespace core
