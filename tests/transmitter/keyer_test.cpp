// The keyer: unit patterns, slot timing in counting passes, the element log and the outputs of
// each interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "transmitter/keyer.h"
#include "transmitter/tx_fixture.h"

using namespace didah;
using txtest::Level;

namespace {

class Keyer : public txtest::TxFixture {};

std::string patternText() {
    std::string s;
    for (int i = 1; i <= tx.unitCount; ++i) s += static_cast<char>('0' + tx.unitPattern[i]);
    return s;
}

// The element log from `from` up to the slot written next.
std::vector<int16_t> elementsSince(int16_t from) {
    std::vector<int16_t> out;
    for (int16_t i = from; i != logs.elementLogIndex; i = static_cast<int16_t>(i == 10000 ? 0 : i + 1)) {
        out.push_back(logs.elementLog[static_cast<size_t>(i)]);
    }
    return out;
}

}  // namespace

TEST_F(Keyer, PatternsHaveAnEndOfTwoSlotsWithTheEvenRhythmAndThreeOtherwise) {
    struct Case {
        const char* elements;
        int16_t unit;  // as entered: negative selects the weighted rhythm
        int16_t durationIndex;
        const char* slots;
    };
    const Case cases[] = {
        {"P", 20, 0, "1000"},
        {"L", 20, 0, "111000"},
        {"S", 20, 0, "00000"},
        {"SS", 20, 0, "00000000"},
        {"PLX", 20, 0, "101110" "00"},  // letters other than P, L and S give no slot
        {"", 20, 0, "00"},
        // Weighted rhythm: the entry in use decides. Index 0 (24) differs from the unit 20, so
        // pauses get four slots and the end three; index 3 (weight 100) is even.
        {"PS", -20, 0, "10" "0000" "000"},
        {"PS", -20, 3, "10" "000" "00"},
        // A unit of 1 truncates to itself wherever the weight is below 200.
        {"S", -1, 0, "00000"},
    };
    for (const Case& c : cases) {
        tx.txUnit = c.unit;
        applyTxUnit();
        tx.durationIndex = c.durationIndex;
        buildUnitPattern(c.elements);
        EXPECT_EQ(patternText(), c.slots) << c.elements << " unit " << c.unit;
        EXPECT_EQ(tx.patternActive, 1);
        EXPECT_EQ(tx.unitPos, 0);
    }
}

TEST_F(Keyer, CountersFollowTheElementsOfEachCharacter) {
    buildUnitPattern("PLLP");
    buildUnitPattern("SS");
    EXPECT_EQ(tx.txCharCount, 2);
    EXPECT_EQ(tx.txDotCount, 2);
    EXPECT_EQ(tx.txDashCount, 2);
    EXPECT_EQ(tx.txSpaceCount, 2);
}

TEST_F(Keyer, UnitOfOneKeysEInSinglePasses) {
    cfg.delayCount = 0;
    tx.txUnit = 1;
    applyTxUnit();
    buildUnitPattern("P");
    // Every unit is one counting pass and one advancing pass; the pass after the last slot
    // ends the character.
    std::vector<int> keyAfterPass;
    while (tx.patternActive == 1) {
        keyStep();
        keyAfterPass.push_back(tx.txKey);
    }
    const std::vector<int> expected = {0, 1,  // lead-in
                                       1, 0,  // the dot, then the advance to its gap slot
                                       0, 0,  // end slot 1
                                       0, 0,  // end slot 2
                                       0, 0}; // last slot counted, then the end
    EXPECT_EQ(keyAfterPass, expected);
    EXPECT_EQ(tx.txUnitCount, 4);
    // The lead-in gap and the mark of one counting pass; the gap after it is still running.
    ASSERT_EQ(logs.elementLogIndex, 2);
    EXPECT_EQ(logs.elementLog[0], -1);
    EXPECT_EQ(logs.elementLog[1], 1);
    EXPECT_EQ(tx.txRunLength, 3);
}

TEST_F(Keyer, ParisAtUnit12KeysTheTimingTableInCountingPasses) {
    tx.txUnit = 12;
    applyTxUnit();
    sendLine("paris@");
    const std::vector<int16_t> expected = {
        -12, 12, -12, 36, -12, 36, -12, 12, -48,  // lead-in, P
        12, -12, 36, -48,                         // A
        12, -12, 36, -12, 12, -48,                // R
        12, -12, 12, -48,                         // I
        12, -12, 12, -12, 12};                    // S
    EXPECT_EQ(elementsSince(0), expected);
    EXPECT_EQ(run.txMode, 0);
    // The "@" was fetched when S had been keyed; its own pause waits for the next transmission.
    EXPECT_EQ(tx.patternActive, 1);
    EXPECT_EQ(tx.txCharCount, 6);
}

TEST_F(Keyer, WordGapIsThirteenUnitsAndEnterSixSilentUnits) {
    tx.txUnit = 10;
    applyTxUnit();
    sendLine("e e\re@");
    // E, blank (9 units with its lead-in), E: 3 + 9 + 1 = 13 units of gap; Enter keys "S":
    // 3 + 6 + 1 = 10 units between the marks around it.
    const std::vector<int16_t> expected = {-10, 10, -130, 10, -100, 10};
    EXPECT_EQ(elementsSince(0), expected);
}

TEST_F(Keyer, WeightedRhythmGivesSuccessiveUnitsTheTwelveDurationsInTurn) {
    tx.txUnit = -20;
    applyTxUnit();
    ASSERT_EQ(tx.txUnit, 20);
    sendLine("ee@");
    // Units use 24, 16, 27, 20, 24, 20, 16, 20, 13, ... from index 0. The first E (end of three
    // slots, built at 24): lead-in 24, dot 16, gap 27 + 20 + 24 + 20; the second E is built at
    // index 6 (16): lead-in 16, dot 20.
    const std::vector<int16_t> expected = {-24, 16, -(27 + 20 + 24 + 20 + 16), 20};
    EXPECT_EQ(elementsSince(0), expected);
}

TEST_F(Keyer, ElementLogRunsCarryOverToTheNextTransmission) {
    tx.txUnit = 5;
    applyTxUnit();
    sendLine("e@");
    // The "@" pause (6 units) is keyed first next time, and the silence in between is not
    // counted: the gap before the next mark is E's tail, the "@" and the new lead-in.
    sendLine("e@");
    const std::vector<int16_t> expected = {-5, 5, -(3 * 5 + 6 * 5 + 5), 5};
    EXPECT_EQ(elementsSince(0), expected);
}

TEST_F(Keyer, ADotAtUnit20LastsTwentyTicksAndOneShortPassOfMachineTime) {
    sendLine("e@");
    const auto writes = portLog();
    const auto key = txtest::levels(writes, "LPT", 0x01);
    // Key up at the first pass, down after the lead-in, up after the dot.
    ASSERT_GE(key.size(), 3u);
    EXPECT_EQ(key[2].us - key[1].us, 20 * txtest::kCountingPassUs + txtest::kShortPassUs);
    EXPECT_EQ(key[2].us - key[1].us, 100'500);
}

// What each interface puts on its lines for a transmission of "e".
struct InterfaceCase {
    const char* name;
    int16_t interfacePowered, baycomMode, toneKeying, sidetoneOff;
    std::vector<Level> mcr, lcr, lpt;  // levels seen, times left out (us = 0)
    bool speakerSounds;
};

class KeyerInterfaces : public Keyer, public ::testing::WithParamInterface<InterfaceCase> {};

std::vector<Level> withoutTimes(std::vector<Level> ls) {
    for (Level& l : ls) l.us = 0;
    return ls;
}

TEST_P(KeyerInterfaces, KeyAndPttLines) {
    const InterfaceCase& c = GetParam();
    ports.interfacePowered = c.interfacePowered;
    ports.baycomMode = c.baycomMode;
    cfg.toneKeying = c.toneKeying;
    cfg.sidetoneOff = c.sidetoneOff;
    // The set-up writes of the tick loop of the mode.
    if (c.interfacePowered == 1) platform::outPort(ports.comMcrPort, 0x02);
    if (c.baycomMode == 1) {
        platform::outPort(ports.comMcrPort, 0x01);
        platform::outPort(ports.comLcrPort, 0x40);
    }
    tx.txUnit = 4;
    applyTxUnit();
    sendLine("e@");
    transmitStep();  // returns at once: the BayCom lines go back to their receive state
    const auto writes = portLog();
    EXPECT_EQ(withoutTimes(txtest::levels(writes, "MCR")), c.mcr) << c.name;
    EXPECT_EQ(withoutTimes(txtest::levels(writes, "LCR")), c.lcr) << c.name;
    EXPECT_EQ(withoutTimes(txtest::levels(writes, "LPT")), c.lpt) << c.name;
    const auto speaker = txtest::levels(writes, "SPK");
    if (c.speakerSounds) {
        ASSERT_EQ(speaker.size(), 2u) << c.name;
        EXPECT_EQ(speaker[0].value, 800);
        EXPECT_EQ(speaker[1].value, 0);
        // The tone sounds exactly while the key is down (here: a one-unit dot).
        EXPECT_EQ(speaker[1].us - speaker[0].us, txtest::unitsUs(1, 4));
    } else {
        EXPECT_TRUE(speaker.empty()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachInterface, KeyerInterfaces,
    ::testing::Values(
        // DTR and pin 2 low while keyed, TXD at break; RTS and pin 3 are PTT.
        InterfaceCase{"standard", 0, 0, 0, 0, {{0, 0x03}, {0, 0x02}, {0, 0x03}, {0, 0x01}},
                      {{0, 0x00}, {0, 0x40}, {0, 0x00}}, {{0, 0x03}, {0, 0x02}, {0, 0x03}, {0, 0x01}},
                      true},
        // Input mode 2: the modem control register keeps powering the interface.
        InterfaceCase{"powered", 1, 0, 0, 1, {{0, 0x02}}, {{0, 0x00}, {0, 0x40}, {0, 0x00}},
                      {{0, 0x03}, {0, 0x02}, {0, 0x03}, {0, 0x01}}, false},
        // BayCom: RTS alone keys the modem, TXD stays at break, DTR on again when receiving.
        InterfaceCase{"baycom", 0, 1, 0, 0, {{0, 0x01}, {0, 0x03}, {0, 0x02}, {0, 0x03}, {0, 0x01}},
                      {{0, 0x40}, {0, 0x00}, {0, 0x40}}, {{0, 0x03}, {0, 0x01}}, true},
        // Tone keying: TXD is a second PTT, the key lines stay still, the tone carries the code.
        InterfaceCase{"tone keying", 0, 0, 1, 0, {{0, 0x03}, {0, 0x01}}, {{0, 0x40}, {0, 0x00}},
                      {{0, 0x03}, {0, 0x01}}, true}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n) if (ch == ' ') ch = '_';
        return n;
    });

// The lengths a keyed unit takes on the key line, whatever the unit: d counting passes of one
// 5 ms tick each (pacing count 300) and the short advancing pass of 0.5 ms.
class KeyerUnitLengths : public Keyer, public ::testing::WithParamInterface<bool> {};

TEST_P(KeyerUnitLengths, EveryUnitLastsItsTicksOfFiveMsAndOneShortPass) {
    const bool weighted = GetParam();
    struct Sent {
        int16_t unit;
        int64_t fromUs, toUs;
        std::array<int16_t, 12> durations;
    };
    std::vector<Sent> sent;
    for (int16_t unit = 1; unit <= 99; ++unit) {
        // Each unit starts from an idle keyer at the first duration entry, so the "@" left
        // over from the previous unit does not shift the entries.
        tx.patternActive = 0;
        tx.durationIndex = 0;
        tx.txUnit = weighted ? static_cast<int16_t>(-unit) : unit;
        applyTxUnit();
        Sent s{tx.txUnit, platform::machineTimeNs() / 1000, 0, {}};
        std::copy(tx.keyingDurations.begin(), tx.keyingDurations.end(), s.durations.begin());
        // "5" is five dots: after the lead-in (entry 0) the marks and gaps take one unit each,
        // entries 1 to 9 in turn.
        sendLine("5@");
        s.toUs = platform::machineTimeNs() / 1000;
        sent.push_back(s);
    }
    const auto key = txtest::levels(portLog(), "LPT", 0x01);
    for (const Sent& s : sent) {
        std::vector<Level> inside;
        for (const Level& l : key) {
            if (l.us >= s.fromUs && l.us < s.toUs) inside.push_back(l);
        }
        // The first level is the key-up of the first pass (when it changed), then the marks and
        // gaps; only the runs between level changes are whole.
        ASSERT_GE(inside.size(), 10u) << "unit " << s.unit;
        const size_t firstMark = inside.front().value == 0 ? 0 : 1;
        ASSERT_GE(inside.size(), firstMark + 10) << "unit " << s.unit;
        for (size_t i = 0; i < 9; ++i) {
            const int64_t expected = s.durations[i + 1] * 5'000 + 500;
            EXPECT_EQ(inside[firstMark + i + 1].us - inside[firstMark + i].us, expected)
                << "unit " << s.unit << (weighted ? " weighted" : "") << ", run " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothRhythms, KeyerUnitLengths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "weighted" : "even"; });
