// The receive step: persistence filter, trace, element timing, character ends and blanks.
#include "receiver/receive_step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "morse/morse_tables.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "support/test_support.h"

namespace {

using didah::cfg;
using didah::logs;
using didah::run;
using didah::rx;

// Drives the receive step one tick at a time through the shared records rx, logs, run and cfg,
// starting each test on a fresh machine. A test sets the unit, recomputes the thresholds, feeds
// key levels, then reads the outcome from the logs, histograms, limits or screen pixels.
// Recomputing also sets filterCount (5 at unit 20), so unfiltered() has to come after it, or short
// inputs are delayed or swallowed.
class ReceiveStep : public testing::Test {
protected:
    void SetUp() override {
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Ega);
        didah::fillMorseTable();
        cfg.colourOption = 1;
        rx.rxUnit = 20;
        didah::recomputeReceiveThresholds();
        // Row 12 keeps the cursor off row 24, where a step wraps the screen and adds a time stamp
        // to the text log that the exact log comparisons would trip over.
        platform::locate(12, 1);
    }
    // `ticks` receive steps with the input at `level`.
    void feed(int level, int ticks) {
        for (int i = 0; i < ticks; ++i) {
            rx.rawSample = static_cast<int16_t>(level);
            didah::receiveStep();
        }
    }
    // Unfiltered input, so that lengths in ticks are exactly what is fed.
    void unfiltered() { rx.filterCount = 0; }
    // Entries count from 1 up to and including textLogCount; entry 0 is not read.
    std::string logText() const {
        std::string text;
        for (int i = 1; i <= logs.textLogCount; ++i) text += static_cast<char>(logs.textLog[i]);
        return text;
    }
    // elementLogIndex is the next free slot, so back = 1 is the newest element. Marks are positive
    // and gaps negative. back must not exceed the index, since a negative difference turns into a
    // huge size_t.
    int16_t lastElement(int back = 1) const {
        return logs.elementLog[static_cast<size_t>(logs.elementLogIndex - back)];
    }
};

// keyDown[i] is the filtered level expected right after inputs[i], so both lists need the same
// length.
struct FilterCase {
    int filterCount;
    int startLevel;  // the filtered level before the inputs, settled by a long run
    std::vector<int> inputs;
    std::vector<int> keyDown;
};

class PersistenceFilter : public ReceiveStep, public testing::WithParamInterface<FilterCase> {};

TEST_P(PersistenceFilter, ChangesOnTheFirstTickAfterFilterCountDisagreeing) {
    const FilterCase& c = GetParam();
    // With no filter the start level is reached at once; the length under test is set only after
    // that, so settling does not depend on it.
    rx.filterCount = 0;
    feed(c.startLevel, 3);
    ASSERT_EQ(rx.keyDown, c.startLevel);
    rx.filterCount = static_cast<int16_t>(c.filterCount);
    std::vector<int> seen;
    for (int level : c.inputs) {
        feed(level, 1);
        seen.push_back(rx.keyDown);
    }
    EXPECT_EQ(seen, c.keyDown);
}

// With length 2 the third disagreeing tick in a row makes the change. In the first case 1, 1 is
// not enough, the 0 starts the count again, and the last of the next three ones flips the level.
// Length 5 likewise needs six ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, PersistenceFilter,
    testing::Values(FilterCase{2, 0, {1, 1, 0, 1, 1, 1}, {0, 0, 0, 0, 0, 1}},
                    FilterCase{2, 1, {0, 0, 1, 0, 0, 0}, {1, 1, 1, 1, 1, 0}},
                    FilterCase{0, 0, {1, 0, 1, 1, 0}, {1, 0, 1, 1, 0}},
                    FilterCase{5, 0, {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1},
                               {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
                    // A negative length, which the entry accepts, acts like no filter.
                    FilterCase{-3, 0, {1, 0, 0, 1}, {1, 0, 0, 1}}));

// elements is the expected content of charElements, P for a dot and L for a dash; it stays empty
// when the mark is too long to be either.
struct MarkCase {
    int rxUnit;
    int markTicks;
    const char* elements;
    int count;
};

class MarkClassification : public ReceiveStep, public testing::WithParamInterface<MarkCase> {};

// A mark is a dot up to and including two units and a dash up to and including five. At unit 20
// that makes 40 a dot, 41 and 100 dashes, and 101 nothing.
TEST_P(MarkClassification, DotDashOrTooLong) {
    const MarkCase& c = GetParam();
    rx.rxUnit = static_cast<int16_t>(c.rxUnit);
    didah::recomputeReceiveThresholds();
    unfiltered();
    feed(0, 50);
    feed(1, c.markTicks);
    feed(0, 1);  // the mark ends
    EXPECT_EQ(rx.charElements, c.elements);
    EXPECT_EQ(rx.elementCount, c.count);
    EXPECT_EQ(lastElement(), c.markTicks);
    EXPECT_EQ(lastElement(2), -50);
    // The mark is counted by its length even when it was too long to become an element, as with
    // 101.
    EXPECT_EQ(rx.markHistogram[static_cast<size_t>(c.markTicks)], 1);
    EXPECT_EQ(rx.spaceHistogram[50], 1);
    // The tick that ended the mark is already the first tick of the new gap.
    EXPECT_EQ(rx.runLength, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkClassification,
                         testing::Values(MarkCase{20, 1, "P", 1}, MarkCase{20, 40, "P", 1},
                                         MarkCase{20, 41, "L", 1}, MarkCase{20, 100, "L", 1},
                                         MarkCase{20, 101, "", 0}, MarkCase{10, 20, "P", 1},
                                         MarkCase{10, 21, "L", 1}, MarkCase{10, 50, "L", 1},
                                         MarkCase{10, 51, "", 0}, MarkCase{1, 2, "P", 1},
                                         MarkCase{1, 3, "L", 1}, MarkCase{1, 6, "", 0}));

struct GapCase {
    int reduced;
    std::vector<int> changes;  // gap lengths at which the text log grows
};

class GapTiming : public ReceiveStep, public testing::WithParamInterface<GapCase> {};

// At unit 20 the limits are 40, 80, 320 and 640. The E appears on the tick that reaches 40, but
// each blank comes one tick past its limit, at 81, 321 and 641. Reduced character end moves only
// the first, to 20.
TEST_P(GapTiming, CharacterEndAndThreeBlanks) {
    rx.reducedCharEnd = static_cast<int16_t>(GetParam().reduced);
    didah::recomputeReceiveThresholds();
    unfiltered();
    feed(0, 30);
    feed(1, 20);
    std::vector<int> changes;
    // Running well beyond the cap of the run length shows that a capped count brings no second
    // character end and no further blank.
    for (int gap = 1; gap <= 1500; ++gap) {
        const int before = logs.textLogCount;
        feed(0, 1);
        if (logs.textLogCount != before) changes.push_back(gap);
    }
    EXPECT_EQ(changes, GetParam().changes);
    EXPECT_EQ(logText(), "E   ");
    EXPECT_EQ(rx.runLength, 999);  // a long silence stays at the cap
}

INSTANTIATE_TEST_SUITE_P(Cases, GapTiming,
                         testing::Values(GapCase{0, {40, 81, 321, 641}},
                                         GapCase{1, {20, 81, 321, 641}}));

TEST_F(ReceiveStep, WordOfDotsAndDashesDecodes) {
    unfiltered();
    feed(0, 10);
    // C Q at unit 20: dashes 60, dots 20, element gaps 20, character gap 60, then a word gap.
    for (const char* ch : {"LPLP", "LLPL"}) {
        for (const char* e = ch; *e; ++e) {
            feed(1, *e == 'L' ? 60 : 20);
            // e[1] is the terminating zero after the last element, which selects the character
            // gap.
            feed(0, e[1] ? 20 : 60);
        }
    }
    // Added to the 60 ticks already fed this makes a gap of 160: past 80, so one blank, but short
    // of 320, so no second.
    feed(0, 100);
    EXPECT_EQ(logText(), "CQ ");
    EXPECT_EQ(rx.markHistogram[60], 5);
    // Only the gap between C and Q is counted; the final one is still open, and a gap enters the
    // histogram when the next mark ends it.
    EXPECT_EQ(rx.markHistogram[20], 3);
    EXPECT_EQ(rx.spaceHistogram[20], 6);
    EXPECT_EQ(rx.spaceHistogram[60], 1);
}

TEST_F(ReceiveStep, TooLongMarkClearsTheCharacter) {
    unfiltered();
    feed(0, 50);
    feed(1, 101);
    feed(0, 45);
    EXPECT_EQ(logText(), "~");
    feed(1, 20);
    feed(0, 10);
    // The gaps of 10 are below the character end at 40, so dot, long mark and dot belong to one
    // character and the long mark wipes the first dot.
    feed(1, 150);
    feed(0, 10);
    feed(1, 20);  // a dot after the too-long mark: only it counts
    feed(0, 45);
    EXPECT_EQ(logText(), "~E");
}

// Nine elements are kept as they are. The tenth replaces them with the marker and later ones
// change neither text nor count, until the character end logs the marker and empties both.
TEST_F(ReceiveStep, TenElementsBecomeTheMarker) {
    unfiltered();
    feed(0, 50);
    for (int i = 0; i < 9; ++i) {
        feed(1, 20);
        feed(0, 20);
    }
    EXPECT_EQ(rx.charElements, "PPPPPPPPP");
    feed(1, 20);
    feed(0, 1);
    EXPECT_EQ(rx.charElements, " > ");
    EXPECT_EQ(rx.elementCount, 10);
    feed(0, 19);
    feed(1, 60);
    feed(0, 1);
    EXPECT_EQ(rx.charElements, " > ");
    EXPECT_EQ(rx.elementCount, 10);
    feed(0, 50);
    EXPECT_EQ(logText(), " > ");
    EXPECT_EQ(rx.elementCount, 0);
    EXPECT_EQ(rx.charElements, "");
}

// The histograms take lengths up to 499, while the element log takes the longer ones too.
TEST_F(ReceiveStep, LongElementsAreLoggedButNotCounted) {
    unfiltered();
    feed(0, 600);
    feed(1, 499);
    feed(0, 20);
    feed(1, 500);
    feed(0, 1);
    EXPECT_EQ(lastElement(), 500);
    EXPECT_EQ(lastElement(2), -20);
    EXPECT_EQ(lastElement(3), 499);
    EXPECT_EQ(lastElement(4), -600);
    EXPECT_EQ(rx.markHistogram[499], 1);
    // Summing every cell also catches a long element counted in a wrong cell, which looking at
    // single cells would miss.
    int counted = 0;
    for (int16_t n : rx.markHistogram) counted += n;
    for (int16_t n : rx.spaceHistogram) counted += n;
    EXPECT_EQ(counted, 2);  // the 499 mark and the 20 gap
}

// At the cap the count steps between 1000 and 999 while the key is held, so the logged length is
// whichever value the mark ends on; here, after 1002 ticks, it is 1000.
TEST_F(ReceiveStep, VeryLongMarkAlternatesAtTheCap) {
    unfiltered();
    feed(0, 5);
    feed(1, 1000);
    EXPECT_EQ(rx.runLength, 1000);
    feed(1, 1);
    EXPECT_EQ(rx.runLength, 999);
    feed(1, 1);
    EXPECT_EQ(rx.runLength, 1000);
    feed(0, 1);
    EXPECT_EQ(lastElement(), 1000);
    EXPECT_EQ(rx.elementCount, 0);
}

TEST_F(ReceiveStep, HistogramCellsStopAtTheLargestCount) {
    // Three more marks would take the cell to 32769, beyond int16_t, where wrapping would make the
    // count negative.
    rx.markHistogram[20] = 32766;
    unfiltered();
    for (int i = 0; i < 3; ++i) {
        feed(1, 20);
        feed(0, 20);
    }
    EXPECT_EQ(rx.markHistogram[20], 32767);
}

// Row 18 shows the raw level when high and row 20 the filtered one. Each step draws one column,
// and after column 639 the trace goes on at 0.
TEST_F(ReceiveStep, TraceColumnsAndWrap) {
    unfiltered();
    run.traceX = 638;
    feed(1, 1);
    EXPECT_NE(platform::point(638, 18), 0);
    EXPECT_NE(platform::point(638, 20), 0);
    rx.filterCount = 3;  // the filtered line stays up while the raw line drops
    feed(0, 1);
    EXPECT_EQ(platform::point(639, 18), 0);
    EXPECT_NE(platform::point(639, 20), 0);
    EXPECT_EQ(run.traceX, 0);
    // With length 3 the filtered level falls on the fourth low tick. The first was at column 639,
    // so it falls at column 2 and column 4 is clear.
    feed(0, 5);
    EXPECT_EQ(platform::point(4, 20), 0);
    EXPECT_EQ(run.traceX, 5);
}

TEST_F(ReceiveStep, RulerShowsTheUnit) {
    rx.rxUnit = 20;
    didah::drawTraceRuler();
    std::string row;
    for (int x = 0; x < 84; ++x) row += platform::point(x, 15) != 0 ? '#' : '.';
    // The first bar is 20 columns wide and the following stretches 21, so the changes fall at
    // columns 20, 41, 62 and 83.
    EXPECT_EQ(row, std::string(20, '#') + std::string(21, '.') + std::string(21, '#') +
                       std::string(21, '.') + "#");
}

// The limits are 2, 4, 16 and 32 units, the filter a quarter of a unit. The character end is two
// units, or one when reduced. Divisions round down: unit 33 gives a filter of 8 and a reduced half
// of 16.
TEST_F(ReceiveStep, ThresholdsFollowTheUnit) {
    EXPECT_EQ(rx.filterCount, 5);
    EXPECT_EQ(rx.dashLimit, 40);
    EXPECT_EQ(rx.wordGapLimit, 80);
    EXPECT_EQ(rx.longGapLimit, 320);
    EXPECT_EQ(rx.pauseLimit, 640);
    EXPECT_EQ(rx.charEndLimit, 40);
    EXPECT_EQ(rx.charEndHalf, 20);
    EXPECT_EQ(rx.dashLimitHalf, 20);
    rx.reducedCharEnd = 1;
    didah::recomputeCharEnd();
    EXPECT_EQ(rx.charEndLimit, 20);
    EXPECT_EQ(rx.charEndHalf, 10);
    rx.rxUnit = 33;
    didah::recomputeReceiveThresholds();
    EXPECT_EQ(rx.filterCount, 8);
    EXPECT_EQ(rx.dashLimit, 66);
    EXPECT_EQ(rx.charEndLimit, 33);
    EXPECT_EQ(rx.dashLimitHalf, 33);
    EXPECT_EQ(rx.charEndHalf, 16);
}

TEST_F(ReceiveStep, HugeUnitDoesNotWrapTheThresholds) {
    rx.rxUnit = 2000;  // the unit entry takes any positive value
    didah::recomputeReceiveThresholds();
    EXPECT_EQ(rx.dashLimit, 4000);
    EXPECT_EQ(rx.wordGapLimit, 8000);
    EXPECT_EQ(rx.longGapLimit, 32000);
    // 32 units would be 64000, so the limit is held at the int16_t maximum; 16 units, 32000, still
    // fit.
    EXPECT_EQ(rx.pauseLimit, 32767);
    rx.rxUnit = 30000;
    didah::recomputeReceiveThresholds();
    EXPECT_EQ(rx.dashLimit, 32767);
    EXPECT_EQ(rx.charEndLimit, 32767);
    unfiltered();
    feed(0, 10);
    // The run length is capped near 1000, far below limits of 32767. So this mark still counts as
    // a dot, and the silence after it cannot reach the character end.
    feed(1, 1500);
    feed(0, 2000);  // no character end, no blank: nothing is shown at once
    EXPECT_EQ(rx.charElements, "P");
    EXPECT_EQ(logs.textLogCount, 0);
}

TEST_F(ReceiveStep, RecomputeDropsTheCharacterInProgress) {
    unfiltered();
    feed(0, 10);
    feed(1, 20);
    feed(0, 10);
    feed(1, 60);
    ASSERT_EQ(rx.charElements, "P");
    run.traceX = 300;
    didah::recomputeReceiveThresholds();
    EXPECT_EQ(rx.charElements, "");
    EXPECT_EQ(rx.elementCount, 0);
    EXPECT_EQ(rx.charDone, 1);
    EXPECT_EQ(rx.prevKeyDown, 0);
    EXPECT_EQ(run.traceX, 0);
    // The recompute has just set filterCount back to 5, which would swallow the single tick fed
    // next.
    unfiltered();
    // The 60 ticks held before the reset are forgotten. Had they counted, the mark would be 61
    // long, a dash, and the log would show T.
    feed(1, 1);  // still held: counts as a new mark start after the reset
    feed(0, 60);
    EXPECT_EQ(logText(), "E");
}

TEST_F(ReceiveStep, PacingMakesTheTickLength) {
    cfg.delayCount = 300;
    int64_t before = platform::machineTimeNs();
    feed(0, 1);
    EXPECT_EQ(platform::machineTimeNs() - before, 5'000'000);
    cfg.delayCount = -5;
    before = platform::machineTimeNs();
    feed(0, 1);
    EXPECT_EQ(platform::machineTimeNs() - before, 500'000);
    cfg.delayCount = 0;
    before = platform::machineTimeNs();
    feed(0, 200);
    EXPECT_EQ(platform::machineTimeNs() - before, 100'000'000);
}

// While syncState is not zero the step measures instead of decoding, so the text log and
// histograms stay untouched. The filter of 2 delays both edges of the mark equally, which keeps
// its length at 20. State 3 is the wait in the first gap, which no mark has closed yet.
TEST_F(ReceiveStep, SynchronisingStopsNormalReception) {
    rx.syncState = 1;
    feed(0, 10);
    feed(1, 20);
    feed(0, 100);
    EXPECT_EQ(logs.textLogCount, 0);
    EXPECT_EQ(rx.markHistogram[20], 0);
    EXPECT_EQ(rx.filterCount, 2);
    EXPECT_EQ(rx.syncState, 3);
    EXPECT_EQ(rx.syncMarks[1], 20);
}

// A single silent tick with the cursor on row 24 is enough, so the logged time stamp comes from
// the wrap and not from decoded text.
TEST_F(ReceiveStep, FullScreenWrapsToRowTwelve) {
    platform::locate(24, 1);
    rx.memorising = 0;
    feed(0, 1);
    EXPECT_EQ(platform::cursorRow(), 12);
    EXPECT_EQ(platform::cursorCol(), 1);
    EXPECT_EQ(logText(), "\r\n12:00:00\r\n");
    EXPECT_EQ(rx.screenParity, 1);
}

}  // namespace
