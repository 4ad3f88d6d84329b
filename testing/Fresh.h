#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <source_location>

#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "testing/TestTime.h"

namespace lmtest {

// The base of every test: a clean process (singletons reset), a fresh temporary home folder,
// and a virtual clock on the main run loop. Time moves only through advance() (see TestTime).
class Fresh : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A fixture driving a real window from outside (real clicks, real gaps between them) keeps the
    // loop on the real clock: then m_clock is null, advance() is not for it, and every wait's
    // watchdog is real time.
    virtual bool onRealClock() const { return false; }

    core::RunLoop& loop() { return core::RunLoop::main(); }
    void advance(core::Seconds dt) { TestTime::advance(dt); }
    // Runs the main loop, time standing still, until pred holds. After timeout real seconds the
    // test fails at the caller's line, saying what is still out, and stops there (the wait
    // throws, and the test's teardown runs).
    void holdClockUntil(const std::function<bool()>& pred, core::Seconds timeout = 10,
                        std::source_location at = std::source_location::current());
    const std::filesystem::path& home() const { return m_home; }

    std::shared_ptr<core::VirtualClock> m_clock;

private:
    std::filesystem::path m_home;
};

// Makes a fresh process state and home outside a fixture (benchmarks, the demo program).
std::filesystem::path freshProcess();
// Adds a step every later fresh process ends with. The support of the layers above core adds its
// fakes here (useNetworkFakes()), so core tests link none of them.
void addFreshStep(std::function<void()> step);

} // namespace lmtest
