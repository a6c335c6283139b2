// Speed tracking: the unit follows the sender, what it leaves alone, and what does not move it.
#include "receiver/speed_tracking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/function_keys.h"
#include "status/status_line.h"
#include "e2e/receiver_run.h"
#include "platform/machine.h"
#include "morse/morse_tables.h"
#include "receiver/receive_step.h"
#include "state/receiver_state.h"
#include "receiver/speed_sync.h"
#include "state/program_state.h"
#include "support/test_support.h"
#include "state/transmitter_state.h"

namespace {

using didah::logs;
using didah::run;
using didah::rx;
using didah::tx;
using receiver_e2e::morseSignal;

class SpeedTracking : public testing::Test {
protected:
    void SetUp() override {
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Ega);
        didah::fillMorseTable();
        didah::cfg.colourOption = 1;
        didah::trackSpeed = true;
        platform::locate(12, 1);
        setUnit(20);
    }
    void TearDown() override { didah::trackSpeed = false; }

    // As F2 sets it: every threshold derived again, tracking starts from it.
    void setUnit(int unit) {
        rx.rxUnit = static_cast<int16_t>(unit);
        didah::recomputeReceiveThresholds();
    }
    // Element durations in ticks (marks positive) through the receive step, one tick a step.
    void feed(const std::vector<int>& values) {
        for (int v : values) {
            for (int i = 0; i < (v < 0 ? -v : v); ++i) {
                rx.rawSample = v > 0 ? 1 : 0;
                didah::receiveStep();
            }
        }
    }
    // The text log without the blanks of the final silence.
    std::string logText() const {
        std::string text;
        for (int i = 1; i <= logs.textLogCount; ++i) text += static_cast<char>(logs.textLog[i]);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

struct ChangeCase {
    const char* name;
    int startUnit;  // the unit the operator set
    int firstUnit;  // the sender's first words
    int secondUnit; // and the rest, without a pause
    bool track;
    int unitAfter;
    const char* text;  // the whole log, or its end when the first words cannot be read
    bool whole;
};

class SpeedChange : public SpeedTracking, public testing::WithParamInterface<ChangeCase> {};

TEST_P(SpeedChange, UnitAndTextFollowTheSender) {
    const ChangeCase& c = GetParam();
    didah::trackSpeed = c.track;
    setUnit(c.startUnit);
    std::vector<int> signal = {-100};
    for (int v : morseSignal("PARIS PARIS PARIS", c.firstUnit)) signal.push_back(v);
    for (int v : morseSignal("CQ DE IK1ABC K", c.secondUnit)) signal.push_back(v);
    signal.push_back(-400);
    feed(signal);
    EXPECT_EQ(rx.rxUnit, c.unitAfter);
    const std::string text = logText(), expected = c.text;
    if (c.whole) EXPECT_EQ(text, expected);
    else if (c.track) EXPECT_EQ(text.substr(text.size() - std::min(text.size(), expected.size())), expected);
    else EXPECT_EQ(text.find(expected), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeedChange,
    testing::Values(
        ChangeCase{"faster", 12, 12, 8, true, 8, "PARIS PARIS PARIS CQ DE IK1ABC K", true},
        ChangeCase{"slower", 8, 8, 12, true, 12, "PARIS PARIS PARIS CQ DE IK1ABC K", true},
        ChangeCase{"muchFaster", 16, 16, 8, true, 8, "PARIS PARIS PARIS CQ DE IK1ABC K", true},
        // Twice as slow at once: read from the first character at the new speed.
        ChangeCase{"muchSlower", 6, 6, 12, true, 12, "PARIS PARIS PARIS CQ DE IK1ABC K", true},
        // An F2 far too short: dots taken for dashes, dashes too long; the unit climbs out.
        ChangeCase{"fromAUnitFarTooShort", 4, 12, 12, true, 12, "CQ DE IK1ABC K", false},
        // Far too long: the first dots, far shorter than the dot expected, are not noise.
        ChangeCase{"fromAUnitFarTooLong", 30, 8, 8, true, 8, "PARIS PARIS PARIS CQ DE IK1ABC K", true},
        // Tracking off: the unit stays where the operator set it and the faster words are lost.
        ChangeCase{"offStaysFaster", 12, 12, 8, false, 12, "CQ DE", false}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// One wrong element, a burst of noise or a carrier in a steady stream leaves the unit where it
// was, and the words after it are read.
struct DisturbanceCase {
    const char* name;
    std::vector<int> disturbance;  // put between two words at unit 12
    const char* after;             // the end of the log
};

class Disturbance : public SpeedTracking, public testing::WithParamInterface<DisturbanceCase> {};

TEST_P(Disturbance, LeavesTheUnit) {
    setUnit(12);
    std::vector<int> signal = {-100};
    for (int v : morseSignal("PARIS PARIS", 12)) signal.push_back(v);
    for (int v : GetParam().disturbance) signal.push_back(v);
    for (int v : morseSignal("PARIS PARIS", 12)) signal.push_back(v);
    signal.push_back(-400);
    feed(signal);
    EXPECT_EQ(rx.rxUnit, 12);
    const std::string text = logText();
    const std::string after = GetParam().after;
    ASSERT_GE(text.size(), after.size()) << text;
    EXPECT_EQ(text.substr(text.size() - after.size()), after) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Disturbance,
    testing::Values(
        // A dot held almost to the dash limit, and an element gap cut to a third.
        DisturbanceCase{"longDotShortGap", {22, -4, 12, -36, 12, -84}, "PARIS PARIS"},
        // A noise pulse of a third of a dot in the middle of a word gap.
        DisturbanceCase{"pulseInAWordGap", {4, -84}, "PARIS PARIS"},
        // Two pulses close together look like a very fast I: the unit follows them for the
        // next character, then the sender's marks, too long for dashes, send it back.
        DisturbanceCase{"twoPulses", {5, -6, 5, -84}, "ARIS PARIS"},
        // A carrier of a second and a half.
        DisturbanceCase{"carrier", {300, -84}, "PARIS PARIS"}),
    [](const testing::TestParamInfo<DisturbanceCase>& info) { return std::string(info.param.name); });

TEST_F(SpeedTracking, AMidCharacterChangeKeepsTheCharacterTraceAndQueue) {
    setUnit(12);
    rx.filterCount = 1;  // the operator's F3
    tx.txQueue[0] = 'K';
    tx.txQueueIn = 1;
    std::vector<int> signal = {-100};
    for (int v : morseSignal("PARIS", 12)) signal.push_back(v);
    feed(signal);
    const std::string statusBefore = platform::screenRow(1);
    // The next characters at unit 8; the unit moves inside one of them.
    std::vector<int> faster;
    for (int v : morseSignal("QRL 73", 8)) faster.push_back(v);
    faster.push_back(-400);
    bool changedInsideACharacter = false;
    for (int v : faster) {
        for (int i = 0; i < (v < 0 ? -v : v); ++i) {
            const int16_t unit = rx.rxUnit, elements = rx.elementCount, traceX = run.traceX;
            rx.rawSample = v > 0 ? 1 : 0;
            didah::receiveStep();
            if (rx.rxUnit == unit) continue;
            EXPECT_EQ(run.traceX, (traceX + 1) % 640);  // the trace was not restarted
            if (elements > 0 && rx.charDone == 0) {
                changedInsideACharacter = true;
                EXPECT_GE(rx.elementCount, elements) << "the character in progress was emptied";
            }
        }
    }
    EXPECT_TRUE(changedInsideACharacter);
    EXPECT_EQ(rx.rxUnit, 8);
    EXPECT_EQ(logText(), "PARIS QRL 73");
    EXPECT_EQ(rx.filterCount, 1);
    EXPECT_EQ(rx.dashLimit, 16);
    EXPECT_EQ(rx.charEndLimit, 16);
    // The transmit unit followed; the queue and the status line were not touched.
    EXPECT_EQ(tx.txUnit, 8);
    EXPECT_EQ(tx.keyingDurations[0], 8);
    EXPECT_EQ(tx.txQueueIn, 1);
    EXPECT_EQ(tx.txQueueOut, 0);
    // The status line's unit and filter show the new values; the rest of it is as it was.
    EXPECT_EQ(platform::screenRow(1).substr(0, 22), " L.U.RIC  8   NFIL  1 ");
    EXPECT_EQ(platform::screenRow(1).substr(22), statusBefore.substr(22));
    didah::drawStatusLine();
    EXPECT_EQ(platform::screenRow(1).substr(0, 22), " L.U.RIC  8   NFIL  1 ");
}

TEST_F(SpeedTracking, AFilterLongerThanTheNewUnitAllowsIsShortened) {
    setUnit(12);
    ASSERT_EQ(rx.filterCount, 3);
    std::vector<int> signal = {-100};
    for (int v : morseSignal("PARIS", 12)) signal.push_back(v);
    for (int v : morseSignal("PARIS PARIS", 6)) signal.push_back(v);
    signal.push_back(-400);
    feed(signal);
    EXPECT_EQ(rx.rxUnit, 6);
    EXPECT_EQ(rx.filterCount, 1);
    EXPECT_EQ(logText(), "PARIS PARIS PARIS");
}

TEST_F(SpeedTracking, TheTransmitUnitStaysWhenItDoesNotFollow) {
    setUnit(12);
    rx.txFollowsRx = 0;
    tx.txUnit = 20;
    std::vector<int> signal = {-100};
    for (int v : morseSignal("PARIS PARIS", 8)) signal.push_back(v);
    feed(signal);
    EXPECT_EQ(rx.rxUnit, 8);
    EXPECT_EQ(tx.txUnit, 20);
}

// F9, F10, F2 and the synchronisation set the unit tracking goes on from.
TEST_F(SpeedTracking, TheOperatorsUnitIsWhereTrackingStartsAgain) {
    setUnit(12);
    std::vector<int> signal = {-100};
    for (int v : morseSignal("PARIS PARIS", 8)) signal.push_back(v);
    feed(signal);
    ASSERT_EQ(rx.rxUnit, 8);

    didah::onF10();
    EXPECT_EQ(rx.rxUnit, 9);
    EXPECT_EQ(didah::estimatedUnit12(), 9 * 12);

    didah::onF9();
    didah::onF9();
    EXPECT_EQ(didah::estimatedUnit12(), 7 * 12);

    // A synchronisation on five marks: the longest (a dash of 45 ticks) gives 45 / 3 + 1.
    rx.syncMarks = {0, 15, 45, 15, 45, 15};
    rx.syncSpaces = {0, 15, 15, 45, 15, 15};
    didah::estimateUnit();
    EXPECT_EQ(rx.rxUnit, 16);
    EXPECT_EQ(didah::estimatedUnit12(), 16 * 12);
}

// The first blank waits for gaps half as long again as the sender's character gaps: four and
// a half units for the textbook's spacing, more for a slow hand or Farnsworth spacing.
struct SpacingCase {
    const char* name;
    int charGap;  // in units of 12 ticks
    int wordGap;
    int wordGapLimit;
    const char* text;  // the end of the log: Farnsworth spacing is learnt in the first words
};

class Spacing : public SpeedTracking, public testing::WithParamInterface<SpacingCase> {};

TEST_P(Spacing, FirstBlankFollowsTheCharacterGaps) {
    const SpacingCase& c = GetParam();
    setUnit(12);
    std::vector<int> signal = {-100};
    for (const char* word : {"CQ", "CQ", "DE", "IK1ABC", "IK1ABC", "PSE", "K"}) {
        for (const char ch : std::string(word)) {
            std::vector<int> code = morseSignal(std::string(1, ch), 12);
            code.back() = -c.charGap * 12;
            signal.insert(signal.end(), code.begin(), code.end());
        }
        signal.back() = -c.wordGap * 12;
    }
    signal.push_back(-400);
    feed(signal);
    EXPECT_EQ(rx.rxUnit, 12);
    EXPECT_EQ(rx.wordGapLimit, c.wordGapLimit);
    const std::string text = logText();
    const std::string expected = c.text;
    ASSERT_GE(text.size(), expected.size()) << text;
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Spacing,
    testing::Values(SpacingCase{"textbook", 3, 7, 54, "CQ CQ DE IK1ABC IK1ABC PSE K"},
                    // A slow hand: character gaps of four units, word gaps of nine.
                    SpacingCase{"slowHand", 4, 9, 72, "CQ CQ DE IK1ABC IK1ABC PSE K"},
                    // Farnsworth: characters at 20 wpm spaced as 10 wpm.
                    SpacingCase{"farnsworth", 11, 25, 198, " IK1ABC PSE K"}),
    [](const testing::TestParamInfo<SpacingCase>& info) { return std::string(info.param.name); });

}  // namespace
