// The operator's speed, filter and memorisation keys, and the transmit timing they set.
#include "controls/function_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/runtime.h"
#include "receiver/receive_step.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "support/test_support.h"
#include "transmitter/transmitter.h"
#include "state/transmitter_state.h"

namespace {

using didah::logs;
using didah::run;
using didah::rx;
using didah::tx;
using Durations = std::array<int16_t, 12>;

// The key handlers work on shared state (rx, tx, run, logs) and on the emulated screen and
// keyboard. Each test therefore starts from a fresh machine with a receive unit of 20, and the
// expected numbers follow from that 20.
class FunctionKeys : public testing::Test {
protected:
    // The order matters: the unit is set before the thresholds are recomputed from it, and the
    // cursor is placed last so that row 14, column 9 is the position expectCursorBack() looks for.
    void SetUp() override {
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Ega);
        rx.rxUnit = 20;
        didah::recomputeReceiveThresholds();
        platform::locate(14, 9);
    }
    // The CtrlAltF9 test ends with Ctrl still held; releasing the modifiers here keeps them out of
    // the next test.
    void TearDown() override { platform::setHeldModifiers(0); }
    // The operator types `text` and Enter, ahead of the entry that reads it.
    static void typeLine(const std::string& text) {
        for (char c : text) {
            platform::pressKey({platform::KeyName::Char, static_cast<uint8_t>(c), 0});
        }
        platform::pressKey({platform::KeyName::Enter, 0, 0});
    }
    // The handlers take no argument and find out about Shift from the held modifiers, so these
    // must be set during the call and released after it.
    static void withShift(void (*handler)()) {
        platform::setHeldModifiers(platform::modShift);
        handler();
        platform::setHeldModifiers(0);
    }
    std::string row1() { return platform::screenRow(1); }
    // The handlers print on other rows, so each has to put the cursor back where the operator left
    // it.
    void expectCursorBack() {
        EXPECT_EQ(platform::cursorRow(), 14);
        EXPECT_EQ(platform::cursorCol(), 9);
    }
};

TEST_F(FunctionKeys, F9AndF10StepTheUnitBetweenOneAndNinetyNine) {
    tx.txUnit = -20;
    didah::applyTxUnit();  // weighted rhythm, to see that the step sets it back to even
    // From 20, nineteen presses reach 1 and the other six must change nothing.
    for (int i = 0; i < 25; ++i) didah::onF9();
    EXPECT_EQ(rx.rxUnit, 1);
    EXPECT_EQ(tx.txUnit, 1);
    EXPECT_EQ(tx.keyingDurations, (Durations{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(rx.filterCount, 0);
    EXPECT_EQ(row1().substr(0, 12), " L.U.RIC  1 ");
    // From 1, 98 presses reach 99 and the other 22 are held there. The dash limit is then twice
    // the unit, 198, and the filter a quarter of it rounded down, 24.
    for (int i = 0; i < 120; ++i) didah::onF10();
    EXPECT_EQ(rx.rxUnit, 99);
    EXPECT_EQ(tx.txUnit, 99);
    EXPECT_EQ(rx.dashLimit, 198);
    EXPECT_EQ(rx.filterCount, 24);
    EXPECT_EQ(row1().substr(0, 22), " L.U.RIC 99   NFIL 24 ");
    expectCursorBack();
}

// A step changes the speed but leaves both synchronisation fields alone, unlike a unit typed in
// with F2, which clears them.
TEST_F(FunctionKeys, F9AndF10KeepARunningSynchronisation) {
    rx.syncRequested = 1;
    rx.syncState = 2;
    didah::onF10();
    EXPECT_EQ(rx.rxUnit, 21);
    EXPECT_EQ(rx.syncState, 2);
    EXPECT_EQ(rx.syncRequested, 1);
}

// The limit of 99 applies to the result of F10, not to the current unit. From 150, F9 gives 149,
// and F10 then brings the unit down to 99.
TEST_F(FunctionKeys, LargeUnitFromTheEntryStepsFromWhereItIs) {
    rx.rxUnit = 150;
    didah::onF9();
    EXPECT_EQ(rx.rxUnit, 149);
    didah::onF10();
    EXPECT_EQ(rx.rxUnit, 99);
}

// Both modifiers are needed for the dump. With Ctrl alone F9 is still the speed key and takes 20
// to 19.
TEST_F(FunctionKeys, CtrlAltF9IsTheScreenDumpNotASpeedChange) {
    platform::setHeldModifiers(platform::modCtrl | platform::modAlt);
    run.egaMode = 1;
    didah::onF9();
    EXPECT_EQ(rx.rxUnit, 20);
    platform::setHeldModifiers(platform::modCtrl);
    didah::onF9();
    EXPECT_EQ(rx.rxUnit, 19);
}

// Three replies wait in the keyboard queue: 0 and -5 are turned down and 150 is taken, which also
// sets the transmit unit. On row 1 the % precedes a number too wide for its two places, and the
// filter is 150 / 4 = 37.
TEST_F(FunctionKeys, ReceiveUnitEntryRefusesBelowOneOnTheSameRow) {
    rx.syncRequested = 1;
    rx.syncState = 3;
    typeLine("0");
    typeLine("-5");
    typeLine("150");
    didah::onF2();
    EXPECT_EQ(rx.rxUnit, 150);
    EXPECT_EQ(tx.txUnit, 150);
    EXPECT_EQ(tx.keyingDurations[0], 150);
    EXPECT_EQ(rx.syncRequested, 0);
    EXPECT_EQ(rx.syncState, 0);
    EXPECT_EQ(rx.filterCount, 37);
    EXPECT_EQ(row1().substr(0, 24), " L.U.RIC %150   NFIL 37 ");
    expectCursorBack();
}

// In transmit mode the same key sets only the transmit unit. The minus sign asks for the weighted
// rhythm and is then dropped; the next F10 step makes all twelve durations equal again.
TEST_F(FunctionKeys, TransmitUnitEntryWhileTransmitting) {
    run.txMode = 1;
    typeLine("-20");
    didah::onF2();
    EXPECT_EQ(tx.txUnit, 20);
    EXPECT_EQ(tx.keyingDurations, (Durations{24, 16, 27, 20, 24, 20, 16, 20, 13, 20, 16, 24}));
    EXPECT_EQ(rx.rxUnit, 20);
    // Row 1 keeps the entry until the status line is drawn again.
    EXPECT_EQ(row1().substr(0, 34), " L.U.TRASM. = 20  NUOVO VAL =? -20");
    expectCursorBack();
    didah::onF10();
    EXPECT_EQ(tx.keyingDurations, (Durations{21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21}));
}

// A typed filter, even a negative one, lasts only until the thresholds are worked out again, when
// 20 / 4 = 5 replaces it.
TEST_F(FunctionKeys, FilterEntryTakesAnyValueUntilTheNextRecompute) {
    typeLine("-2");
    didah::onF3();
    EXPECT_EQ(rx.filterCount, -2);
    EXPECT_EQ(row1().substr(0, 22), " L.U.RIC 20   NFIL -2 ");
    expectCursorBack();
    typeLine("12");
    didah::onF3();
    EXPECT_EQ(rx.filterCount, 12);
    didah::recomputeReceiveThresholds();
    EXPECT_EQ(rx.filterCount, 5);
}

TEST_F(FunctionKeys, AnEmptyReplyIsRefusedAndOnlyTheQuestionMarkAskedAgain) {
    struct Case {
        const char* name;
        bool transmitting;
        void (*key)();
        int16_t* value;  // what the entry sets
    };
    const Case cases[] = {
        {"receive unit", false, didah::onF2, &rx.rxUnit},
        {"filter", false, didah::onF3, &rx.filterCount},
        {"transmit unit", true, didah::onF2, &tx.txUnit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test, so the fixture's setup is repeated by hand. Otherwise the
        // messages on rows 2 and 3 could be left over from the case before.
        SetUp();
        run.txMode = c.transmitting ? 1 : 0;
        typeLine("");
        typeLine("12");
        c.key();
        // The second reply is taken, never the 0 of an empty line (a transmit unit of 0 keys
        // marks of a single short pass).
        EXPECT_EQ(*c.value, 12);
        EXPECT_EQ(platform::screenRow(2).substr(0, 16), "Redo from start ");
        EXPECT_EQ(platform::screenRow(3).substr(0, 5), "? 12 ");
        expectCursorBack();
    }
    // The transmit-unit entry (the last case) leaves row 1 as it was: its text and the refused
    // empty reply.
    EXPECT_EQ(row1().substr(0, 31), " L.U.TRASM. = 20  NUOVO VAL =? ");
}

TEST_F(FunctionKeys, ShiftF2StartsAndCancelsSynchronisation) {
    withShift(didah::onF2);
    EXPECT_EQ(rx.syncRequested, 1);
    EXPECT_EQ(rx.syncState, 1);
    EXPECT_EQ(row1().substr(60, 13), "in SINCRONIZ ");
    withShift(didah::onF2);
    EXPECT_EQ(rx.syncRequested, 0);
    EXPECT_EQ(rx.syncState, 0);
    EXPECT_EQ(row1().substr(60, 13), std::string(13, ' '));
    // Shift+F2 decides by the request and not by the state: measuring without a request counts as
    // off, so the key starts synchronisation instead of cancelling it.
    rx.syncState = 1;  // after a rejected estimate: measuring without the request
    withShift(didah::onF2);
    EXPECT_EQ(rx.syncRequested, 1);
    EXPECT_EQ(rx.syncState, 1);
}

// The reduced character end is one unit, 20, and the normal one two units, 40.
TEST_F(FunctionKeys, ShiftF3SwitchesTheCharacterEnd) {
    rx.filterCount = 9;  // the switch leaves the filter alone
    withShift(didah::onF3);
    EXPECT_EQ(rx.reducedCharEnd, 1);
    EXPECT_EQ(rx.charEndLimit, 20);
    EXPECT_EQ(rx.charEndHalf, 10);
    EXPECT_EQ(rx.filterCount, 9);
    EXPECT_EQ(row1().substr(22, 3), " R ");
    withShift(didah::onF3);
    EXPECT_EQ(rx.charEndLimit, 40);
    EXPECT_EQ(row1().substr(22, 3), " N ");
}

TEST_F(FunctionKeys, F4TogglesMemorisation) {
    didah::onF4();
    EXPECT_EQ(rx.memorising, 0);
    EXPECT_EQ(row1().substr(25, 9), "  MEM DIS");
    didah::onF4();
    EXPECT_EQ(rx.memorising, 1);
    EXPECT_EQ(row1().substr(25, 9), "  MEM INS");
}

TEST_F(FunctionKeys, ShiftF4ClearsTheLowBinsAndCountersWithoutRedrawing) {
    rx.markHistogram[20] = 5;
    rx.spaceHistogram[450] = 6;
    tx.txDashCount = 9;
    // The x is a probe over the leading blank of the status line. A redraw would wipe it out, so
    // finding "xL" afterwards proves that row 1 was not written again.
    platform::locate(1, 1);
    platform::print("x");
    platform::locate(14, 9);
    withShift(didah::onF4);
    EXPECT_EQ(rx.markHistogram[20], 0);
    EXPECT_EQ(rx.spaceHistogram[450], 6);
    EXPECT_EQ(tx.txDashCount, 0);
    EXPECT_EQ(rx.memorising, 1);
    EXPECT_EQ(row1().substr(0, 2), "xL");
}

// F5 also brings the queue's out position level with its in position, 7. What Shift+F5 shows
// depends on the mode: receive figures on row 8, or a transmit count on row 1.
TEST_F(FunctionKeys, F5RedrawsAndShiftF5ShowsFigures) {
    logs.textLogCount = 321;
    tx.txQueueIn = 7;
    didah::onF5();
    EXPECT_EQ(row1().substr(34, 13), "   NMEM   321");
    EXPECT_EQ(tx.txQueueOut, 7);
    rx.markHistogram[20] = 4;
    rx.markHistogram[60] = 3;
    withShift(didah::onF5);
    EXPECT_EQ(platform::screenRow(8).substr(54, 8), "  LP 20 ");
    run.txMode = 1;
    withShift(didah::onF5);
    EXPECT_EQ(row1().substr(0, 8), "N.CAR 0 ");
    expectCursorBack();
}

// One entered unit, the unit kept after its sign is dropped, and the twelve durations worked out
// from it.
struct TxUnitCase {
    int16_t entered;
    int16_t txUnit;
    Durations durations;
};

class ApplyTxUnit : public testing::TestWithParam<TxUnitCase> {
protected:
    void SetUp() override { didah::resetProgramState(); }
};

TEST_P(ApplyTxUnit, EvenOrWeightedRhythm) {
    tx.txUnit = GetParam().entered;
    didah::applyTxUnit();
    EXPECT_EQ(tx.txUnit, GetParam().txUnit);
    EXPECT_EQ(tx.keyingDurations, GetParam().durations);
}

// The weighted durations are the unit times factors such as 1.2, 0.8, 1.35 and 0.65, cut to whole
// numbers: a unit of 1 gives 1, 0, 1 and 0. For -32768 the unit is held at 32767, the largest
// 16-bit value. Products above that are held there too, while 0.8 of it still fits as 26213.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyTxUnit,
    testing::Values(
        TxUnitCase{20, 20, {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20}},
        TxUnitCase{-20, 20, {24, 16, 27, 20, 24, 20, 16, 20, 13, 20, 16, 24}},
        TxUnitCase{0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        TxUnitCase{-1, 1, {1, 0, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1}},
        // Beyond 242 the products need more than 16 bits; they are worked out in full.
        TxUnitCase{-300, 300, {360, 240, 405, 300, 360, 300, 240, 300, 195, 300, 240, 360}},
        TxUnitCase{-32768, 32767,
                   {32767, 26213, 32767, 32767, 32767, 32767, 26213, 32767, 21298, 32767, 26213,
                    32767}}));

}  // namespace
