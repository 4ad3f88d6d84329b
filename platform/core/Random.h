#pragma once

#include <cstdint>
#include <functional>

namespace core {

// The process's source of ordinary random numbers (shuffles, jitter, sample picks).
//   auto i = Random::uniform(count);          // 0 <= i < count
//   Random::setSeed(7);                       // tests: a repeatable sequence
// By default a generator seeded from the system's entropy; setSource() hands every draw to a
// function instead. A ProcessState reset returns to a freshly seeded default. Thread-safe.
class Random {
public:
    using Source = std::function<uint64_t()>;

    static uint64_t next();
    static uint32_t next32();
    // Uniform in [0, upperBound) without modulo bias; 0 when upperBound is 0.
    static uint32_t uniform(uint32_t upperBound);
    // Uniform in [0, 1).
    static double unit();

    static void setSeed(uint64_t seed);
    static void setSource(Source source);
};

} // namespace core
