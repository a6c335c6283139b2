// Speed synchronisation: measuring five marks and gaps, and the unit estimate.
#include "receiver/speed_sync.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/machine.h"
#include "receiver/receive_step.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "support/test_support.h"
#include "state/transmitter_state.h"

namespace {

using didah::logs;
using didah::rx;
using didah::tx;

// Checks speed measurement at two levels. level() writes the filtered key level itself and calls
// syncStep, bypassing the receive step and its filter, while estimate() fills the measured marks
// and gaps and calls estimateUnit directly. The outcome is read from the receiver's unit and
// limits, the transmitter's unit, the element log and screen row 12. SetUp computes the limits for
// unit 20 first, so a rejected estimate has known values to be compared with.
class SpeedSync : public testing::Test {
protected:
    void SetUp() override {
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Ega);
        rx.rxUnit = 20;
        didah::recomputeReceiveThresholds();
        platform::locate(12, 1);
        rx.syncRequested = 1;
        rx.syncState = 1;
    }
    // Filtered levels straight into the synchronisation step.
    void level(int keyDown, int ticks) {
        for (int i = 0; i < ticks; ++i) {
            rx.keyDown = static_cast<int16_t>(keyDown);
            didah::syncStep();
        }
    }
    // The measured values sit in entries 1 to 5 of syncMarks and syncSpaces, hence the i + 1.
    void estimate(std::array<int16_t, 5> marks, std::array<int16_t, 5> spaces) {
        for (size_t i = 0; i < 5; ++i) {
            rx.syncMarks[i + 1] = marks[i];
            rx.syncSpaces[i + 1] = spaces[i];
        }
        // Cleared first, so that a syncState of 1 afterwards can only come from the estimate being
        // rejected.
        rx.syncState = 0;
        rx.syncRequested = 0;
        didah::estimateUnit();
    }
    std::string row12() { return platform::screenRow(12).substr(0, 10); }
};

TEST_F(SpeedSync, MeasuresFiveMarksAndGapsAndLogsThem) {
    level(0, 7);  // silence before the first mark is not measured
    const std::vector<std::pair<int, int>> pairs = {
        {20, 20}, {60, 20}, {20, 60}, {20, 20}, {60, 30}};
    for (auto [mark, gap] : pairs) {
        level(1, mark);
        level(0, gap);
    }
    level(1, 1);  // the sixth mark closes the fifth gap
    // The first mark counts from its first tick; later marks one tick short.
    EXPECT_EQ(std::vector<int16_t>(logs.elementLog.begin(), logs.elementLog.begin() + 10),
              (std::vector<int16_t>{20, -20, 59, -20, 19, -60, 19, -20, 59, -30}));
    // Five marks and five gaps; the silence of 7 before them is not logged.
    EXPECT_EQ(logs.elementLogIndex, 10);
    EXPECT_EQ(rx.syncRequested, 0);
    EXPECT_EQ(rx.syncState, 0);
    EXPECT_EQ(rx.rxUnit, 59 / 3 + 1);
    // Measuring had set the filter to 2, so 5 shows that an accepted unit also recomputes the
    // thresholds.
    EXPECT_EQ(rx.filterCount, 20 / 4);
}

TEST_F(SpeedSync, FilterIsTwoWhileMeasuring) {
    rx.filterCount = 9;
    level(0, 1);
    EXPECT_EQ(rx.filterCount, 2);
}

// rxUnit can change on a rejected estimate too: marks too much alike leave the old unit, but a
// unit out of range is stored before it is refused.
struct EstimateCase {
    std::array<int16_t, 5> marks;
    bool accepted;
    int rxUnit;  // afterwards, accepted or not
};

class UnitEstimate : public SpeedSync, public testing::WithParamInterface<EstimateCase> {};

TEST_P(UnitEstimate, LongestMarkIsThreeUnits) {
    const EstimateCase& c = GetParam();
    estimate(c.marks, {20, 20, 20, 60, 60});
    EXPECT_EQ(rx.rxUnit, c.rxUnit);
    if (c.accepted) {
        EXPECT_EQ(rx.syncState, 0);
        // After a rejection rx.rxUnit and the limits may disagree, so the limits and the
        // transmitter are checked separately from the unit.
        EXPECT_EQ(rx.dashLimit, 2 * c.rxUnit);
        EXPECT_EQ(tx.txUnit, c.rxUnit);
        EXPECT_EQ(tx.keyingDurations[5], c.rxUnit);
        EXPECT_EQ(row12().substr(0, 3), " ^ ");
    } else {
        EXPECT_EQ(rx.syncState, 1);  // measuring starts again
        EXPECT_EQ(rx.dashLimit, 40);  // with the thresholds of the old unit
        EXPECT_EQ(tx.txUnit, 20);
        EXPECT_EQ(row12(), std::string(10, ' '));
    }
    EXPECT_EQ(rx.syncRequested, 0);
}

// The unit is the longest mark / 3 + 1, rounded down, and 6 to 59 are accepted. 15 gives 6 and 176
// gives 59, while 14 gives 5 and 177 gives 60, both refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitEstimate,
    testing::Values(EstimateCase{{20, 20, 60, 20, 60}, true, 21},
                    EstimateCase{{20, 20, 20, 20, 20}, false, 20},  // too much alike
                    EstimateCase{{4, 4, 4, 14, 14}, false, 5},
                    EstimateCase{{5, 5, 5, 15, 15}, true, 6},
                    EstimateCase{{50, 50, 50, 176, 176}, true, 59},
                    EstimateCase{{50, 50, 50, 177, 177}, false, 60},
                    // Sorting: the order of arrival does not matter.
                    EstimateCase{{90, 30, 31, 29, 88}, true, 31}));

// The gaps are sorted in place: 70, 14, 30, 10, 60 become 10, 14, 30, 60, 70, so entry 2 holds 14.
// Against unit 21 that selects the reduced character end of one unit, 21; a second shortest gap of
// 17 keeps two units, 42.
TEST_F(SpeedSync, SecondShortestGapChoosesReducedCharacterEnd) {
    estimate({20, 20, 60, 20, 60}, {70, 14, 30, 10, 60});
    EXPECT_EQ(rx.rxUnit, 21);
    EXPECT_EQ(rx.reducedCharEnd, 1);
    EXPECT_EQ(rx.charEndLimit, 21);
    EXPECT_EQ(rx.syncSpaces[2], 14);
    rx.syncRequested = 1;
    estimate({20, 20, 60, 20, 60}, {17, 17, 60, 60, 60});
    EXPECT_EQ(rx.reducedCharEnd, 0);
    EXPECT_EQ(rx.charEndLimit, 42);
}

TEST_F(SpeedSync, RejectedEstimateKeepsMeasuringWithoutTheRequest) {
    estimate({20, 20, 20, 20, 20}, {20, 20, 20, 20, 20});
    EXPECT_EQ(rx.syncState, 1);
    EXPECT_EQ(rx.syncRequested, 0);
    // The next five pairs are measured and can still succeed.
    for (int i = 0; i < 5; ++i) {
        // The first mark counts in full and the others one tick short, giving 90 and four times
        // 30, so the unit is 90 / 3 + 1 = 31.
        level(1, i == 0 ? 90 : 31);
        level(0, 30);
    }
    level(1, 1);
    EXPECT_EQ(rx.rxUnit, 31);
    EXPECT_EQ(rx.syncState, 0);
}

// Gaps are logged negated, so the sign alone tells them from marks. 40000 wrapped into int16_t
// would be -25536 and be logged as a mark of 25536; the count stops at 32767 instead.
TEST_F(SpeedSync, EndlessSilenceDoesNotWrapIntoAMark) {
    level(1, 20);
    level(0, 40000);
    EXPECT_EQ(rx.syncRun, 32767);
    level(1, 1);
    EXPECT_EQ(logs.elementLog[1], -32767);
}

}  // namespace
