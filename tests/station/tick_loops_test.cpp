// The tick loops of input modes 1 to 7, run in process until the script's time is over.
#include "station/tick_loops.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <string>

#include "frontends/headless/script.h"
#include "input/simulation.h"
#include "state/simulation_state.h"
#include "platform/runtime.h"
#include "morse/morse_tables.h"
#include "receiver/receive_step.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "support/test_support.h"

namespace {

using didah::ports;
using didah::run;

// The parameter is the input mode. start() takes the mode as an argument and does not call
// GetParam, because the TEST_F cases below have no parameter.
class TickLoop : public testing::TestWithParam<char> {
protected:
    // Does by hand the setup that the loop relies on, so no title, calibration or mode page is
    // involved. Thresholds are computed last, just before the loop.
    void start(char mode, int milliseconds, platform::MachineConfig config = {}) {
        testsupport::freshMachine(config);
        platform::setScreenMode(platform::ScreenMode::Ega);
        didah::cfg.delayCount = 300;
        didah::fillMorseTable();
        didah::buildSimulation();
        run.inputMode = mode;
        platform::locate(12, 1);
        didah::recomputeReceiveThresholds();
        script_ = std::make_unique<headless::ScriptFrontEnd>(
            headless::parseScript("wait " + std::to_string(milliseconds) + "\n"));
        platform::attachFrontEnd(script_.get());
        EXPECT_THROW(didah::runTickLoop(), platform::RunEnd);
        // Detached here because the fixture keeps the script, and a second start() in the same
        // test destroys it when it assigns a new one.
        platform::attachFrontEnd(nullptr);
    }
    std::unique_ptr<headless::ScriptFrontEnd> script_;
};

TEST_P(TickLoop, OneReceiveStepEveryFiveMilliseconds) {
    start(GetParam(), 1000);
    // 1000 ms at 5 ms a step gives 200 steps, and traceX moves by one for each.
    EXPECT_EQ(run.traceX, 200);
    EXPECT_EQ(platform::machineTimeNs(), 1'000'000'000);
    EXPECT_EQ(ports.interfacePowered, GetParam() == '2' ? 1 : 0);
    EXPECT_EQ(ports.baycomMode, GetParam() == '6' || GetParam() == '7' ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, TickLoop, testing::Values('1', '2', '3', '4', '5', '6', '7'),
                         [](const testing::TestParamInfo<char>& info) {
                             return std::string("mode") + info.param;
                         });

TEST_F(TickLoop, SimulationAdvancesOnlyInModeFive) {
    start('5', 1000);
    EXPECT_EQ(didah::sim.simPos, 10);  // 200 ticks, a slot change every 20
    start('1', 1000);
    // start() sets everything up anew, so the 10 of the first run is gone and 0 means that mode 1
    // never moved the simulation.
    EXPECT_EQ(didah::sim.simPos, 0);
}

TEST_F(TickLoop, RecordedSignalPlaysFromTheFirstTick) {
    platform::MachineConfig config;
    // Positive lengths are key down, negative ones silence.
    config.signal = {20, -60};  // one dot, straight away
    config.hasSignal = true;
    start('4', 600, std::move(config));
    EXPECT_EQ(didah::logs.textLogCount, 2);  // the E, and the blank of the silence after it
    // The log is filled from index 1, so the first character is not at index 0.
    EXPECT_EQ(didah::logs.textLog[1], 'E');
    EXPECT_EQ(didah::logs.elementLog[1], 20);
}

}  // namespace
