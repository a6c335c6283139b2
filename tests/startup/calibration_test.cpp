/*
 * Checks the start-up calibration, which counts ticks over one second of machine time and turns
 * the count into the pacing value cfg.delayCount. The formula is tested alone first, then
 * countOneSecond with different delays, then calibrate, which joins the two. The runs share
 * run.calibTicks and cfg.delayCount, so the fixture starts each one from a fresh machine with the
 * start-up events bound.
 */
#include "startup/calibration.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "startup/startup.h"
#include "station/startup_sequence.h"
#include "support/test_support.h"

namespace {

struct FormulaCase {
    int16_t ticks;
    int16_t delayCount;
};

class DelayCountFor : public testing::TestWithParam<FormulaCase> {};

TEST_P(DelayCountFor, MapsUnpacedTicksToThePacingCount) {
    EXPECT_EQ(didah::delayCountFor(GetParam().ticks), GetParam().delayCount);
}

// The count is three tenths of the ticks, rounded down, less 300 and not below 0: 2000 gives 600 -
// 300 = 300. Around the threshold, 1003 gives 300.9 and so 0, while 1004 gives 301.2 and so 1.
INSTANTIATE_TEST_SUITE_P(Counts, DelayCountFor,
                         testing::Values(FormulaCase{2000, 300}, FormulaCase{1003, 0},
                                         FormulaCase{1004, 1}, FormulaCase{1000, 0},
                                         FormulaCase{0, 0}, FormulaCase{32750, 9525},
                                         FormulaCase{1013, 3}, FormulaCase{1017, 5}));

// The single-precision product floored, for every count the calibration can produce.
TEST(DelayCountFor, AgreesWithTheSinglePrecisionFormulaEverywhere) {
    for (int ticks = 0; ticks <= didah::kCalibTicksLimit; ++ticks) {
        const float product = static_cast<float>(ticks) * 0.3f;
        const int expected = std::max(0, static_cast<int>(std::floor(product)) - 300);
        ASSERT_EQ(didah::delayCountFor(static_cast<int16_t>(ticks)), expected) << ticks;
    }
}

class CountOneSecond : public testing::Test {
protected:
    void SetUp() override {
        testsupport::freshMachine();
        didah::bindStartupEvents();
        // Start-up's state at the calibration: the receive unit is not applied yet.
        didah::rx.rxUnit = 0;
        didah::rx.filterCount = 0;
    }
};

TEST_F(CountOneSecond, UnpacedTicksFillOneSecondOfMachineTime) {
    const int64_t start = platform::machineTimeNs();
    didah::cfg.delayCount = 0;
    didah::countOneSecond();
    EXPECT_NEAR(didah::run.calibTicks, 2000, 1);
    // The allowance of 1e6 ns is two unpaced ticks of 0.5 ms.
    EXPECT_NEAR(static_cast<double>(platform::machineTimeNs() - start), 1e9, 1e6);
    EXPECT_EQ(didah::run.timerFlag, 0);
    EXPECT_FALSE(platform::eventEnabled(platform::Event::Timer));
}

TEST_F(CountOneSecond, ThreeHundredPassesMakeFiveMillisecondTicks) {
    didah::cfg.delayCount = 300;
    didah::countOneSecond();
    EXPECT_NEAR(didah::run.calibTicks, 200, 1);
}

TEST_F(CountOneSecond, StopsGrowingAtTheLimit) {
    // countOneSecond adds to the value it finds. An unpaced second would bring 32000 to about
    // 34000, beyond what int16_t holds, so the count has to stop at the limit.
    didah::run.calibTicks = 32000;
    didah::countOneSecond();
    EXPECT_EQ(didah::run.calibTicks, 32750);
}

TEST_F(CountOneSecond, KeysPressedMeanwhileStayWaiting) {
    platform::pressKey({platform::KeyName::Char, 'q', 0});
    platform::pressKey({platform::KeyName::F1, 0, 0});
    didah::countOneSecond();
    EXPECT_EQ(platform::inkey(), "q");
    // A function key reads as a zero byte and a second character; the length is given because the
    // zero would otherwise end the literal.
    EXPECT_EQ(platform::inkey(), std::string("\0;", 2));
}

TEST_F(CountOneSecond, CalibrationEndsOnTheTextScreenWithTheComputedCount) {
    platform::pressKey({platform::KeyName::Char, 'x', 0});
    didah::calibrate();
    EXPECT_EQ(didah::cfg.delayCount, 300);
    // About 200 ticks, not 2000, means the last count ran with the new delay.
    EXPECT_NEAR(didah::run.calibTicks, 200, 1);
    EXPECT_EQ(platform::screenMode(), platform::ScreenMode::Text);
    // Unlike countOneSecond alone, calibrate leaves no earlier key waiting.
    EXPECT_EQ(platform::inkey(), "");
}

}  // namespace
