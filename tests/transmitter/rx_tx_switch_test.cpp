// Switching between receiving and transmitting, push-to-talk, and the 1750 Hz burst.
#include <gtest/gtest.h>

#include <string>

#include "input/simulation.h"
#include "state/receiver_state.h"
#include "transmitter/tx_fixture.h"

using namespace didah;
using txtest::Level;

namespace {

// Drives toggleRxTx() and toneBurst(), directly or through scripted keys, and compares program
// state, port registers and the port log with expected values. The log is read back through
// levels(), which merges repeated values, so an expectation lists changes of a line, not single
// writes. On the LPT lines bit 1 is PTT and bit 0 is high while the key is up: 0x03 is
// transmitting with key up, 0x02 key down, 0x01 receiving. Durations are compared for equality
// because machine time advances by exact amounts.
class RxTxSwitch : public txtest::TxFixture {
protected:
    // Columns 75 to 79 of row 1; substr counts from 0.
    std::string statusWord() { return platform::screenRow(1).substr(74, 5); }
    // The low two bits of PC port 0x61 gate timer 2 and pass its output to the speaker; 0 means
    // silence.
    uint8_t speakerGate() { return platform::inPort(0x61) & 0x03; }
};

}  // namespace

TEST_F(RxTxSwitch, F6TwiceSetsAndReleasesPttAndMarksTheTextLog) {
    struct Case {
        const char* name;
        int16_t interfacePowered, toneKeying;
        // For MCR, 0xFF expects no write at all; for LCR it expects 0x00 as the only level seen.
        uint8_t mcrWhileTx, lcrWhileTx;  // 0xFF: not written
    };
    const Case cases[] = {
        {"standard", 0, 0, 0x03, 0xFF},
        {"mode 2", 1, 0, 0xFF, 0xFF},
        {"tone keying", 0, 1, 0x03, 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh start: the text log must count from 0 to reach 4, and the port
        // log must hold this case's writes alone.
        SetUp();
        ports.interfacePowered = c.interfacePowered;
        cfg.toneKeying = c.toneKeying;
        toggleRxTx();
        EXPECT_EQ(run.txMode, 1);
        EXPECT_EQ(statusWord(), "TRASM");
        EXPECT_EQ(ports.controlBits & 0x02, 0x02);
        toggleRxTx();
        EXPECT_EQ(run.txMode, 0);
        EXPECT_EQ(statusWord(), "RICEZ");
        EXPECT_EQ(ports.controlBits & 0x02, 0);
        // Each switch appends the pair 13, 10, so two switches give four entries, stored from
        // index 1.
        ASSERT_EQ(logs.textLogCount, 4);
        EXPECT_EQ(logs.textLog[1], 13);
        EXPECT_EQ(logs.textLog[2], 10);
        EXPECT_EQ(logs.textLog[3], 13);
        EXPECT_EQ(logs.textLog[4], 10);
        const auto writes = portLog();
        // Times are compared too: both levels carry time 0, so neither switch may consume machine
        // time.
        EXPECT_EQ(txtest::levels(writes, "LPT"), (std::vector<Level>{{0, 0x03}, {0, 0x01}}));
        const auto mcr = txtest::levels(writes, "MCR");
        const auto lcr = txtest::levels(writes, "LCR");
        if (c.mcrWhileTx == 0xFF) {
            EXPECT_TRUE(mcr.empty());
        } else {
            EXPECT_EQ(mcr, (std::vector<Level>{{0, c.mcrWhileTx}, {0, 0x01}}));
        }
        if (c.lcrWhileTx == 0xFF) {
            EXPECT_EQ(lcr, (std::vector<Level>{{0, 0x00}}));
        } else {
            EXPECT_EQ(lcr, (std::vector<Level>{{0, c.lcrWhileTx}, {0, 0x00}}));
        }
    }
}

TEST_F(RxTxSwitch, LineBreaksGoIntoTheTextLogUpToItsLastEntry) {
    // The log ends at entry 12010. From 12009 just one of the two codes fits, and from 12010 none
    // does. The state carries over between cases, so the switches alternate in direction.
    const std::pair<int16_t, int16_t> cases[] = {{11999, 12001}, {12000, 12002}, {12009, 12010}, {12010, 12010}};
    for (const auto& [before, after] : cases) {
        logs.textLogCount = before;
        toggleRxTx();
        EXPECT_EQ(logs.textLogCount, after) << before;
    }
    // With memorising off, a switch leaves the log count alone.
    rx.memorising = 0;
    logs.textLogCount = 5;
    toggleRxTx();
    EXPECT_EQ(logs.textLogCount, 5);
}

TEST_F(RxTxSwitch, TheSwitchDropsWaitingCharactersAndClosesAFileButKeepsAPendingLine) {
    dir_.write("t.txt", "abc");
    tx.txFile = platform::openInput("t.txt");
    run.fileTxActive = 1;
    // enqueueChar() takes its character from tx.txChar, so this must be set first; the queue then
    // has something for the switch to drop.
    tx.txChar = "e";
    enqueueChar();
    tx.txLine = "k";
    tx.txLinePending = 1;
    toggleRxTx();
    EXPECT_EQ(txQueueWaiting(), 0);
    EXPECT_EQ(run.fileTxActive, 0);
    EXPECT_FALSE(tx.txFile);
    EXPECT_EQ(tx.txLinePending, 1);
}

TEST_F(RxTxSwitch, SwitchingToReceiveMidDashLeavesEveryOutputKeyUpAndTheDashResumesLater) {
    tx.txUnit = 10;
    applyTxUnit();
    toggleRxTx();
    tx.txLine = "t";
    tx.txLinePending = 1;
    // T: the dash starts at 50.7 ms; F6 comes in the ninth counting pass of its second unit.
    play("wait 144\nkey F6\nwait 10\n");
    transmitStep();
    EXPECT_EQ(run.txMode, 0);
    EXPECT_EQ(tx.txKey, 1);
    EXPECT_EQ(tx.patternActive, 1);
    // The character start takes 0.5 ms, then lead-in and first dash unit 50.5 ms each, so the
    // second unit counts from 101.5 ms. Its ninth pass runs from 141.5 to 146.5 ms, around the F6
    // at 144 ms.
    EXPECT_EQ(tx.unitTicks, 9);
    EXPECT_EQ(ports.controlBits, 0x01);  // key line up, PTT off
    EXPECT_EQ(platform::inPort(ports.lptBase), 0x01);
    EXPECT_EQ(platform::inPort(ports.comMcrPort), 0x01);
    EXPECT_EQ(platform::inPort(ports.comLcrPort) & 0x40, 0);
    EXPECT_EQ(speakerGate(), 0);
    // The rest of the dash opens the next transmission: PTT and key go on together.
    platform::attachFrontEnd(nullptr);
    toggleRxTx();
    sendLine("@");
    const auto lpt = txtest::levels(portLog(), "LPT");
    const std::vector<int> values = [&] {
        std::vector<int> v;
        for (const Level& l : lpt) v.push_back(l.value);
        return v;
    }();
    // PTT on, key down, both released by F6, both on again at once, key up after the dash, PTT
    // off.
    EXPECT_EQ(values, (std::vector<int>{0x03, 0x02, 0x01, 0x02, 0x03, 0x01}));
    // What was left: one counting pass of the second unit, the third unit, and the part of the
    // advancing pass before the outputs.
    ASSERT_EQ(lpt.size(), 6u);
    // 11 x 5000 + 500 + 225 = 55,725 us.
    EXPECT_EQ(lpt[4].us - lpt[3].us, 11 * txtest::kCountingPassUs + txtest::kShortPassUs + 225);
}

TEST_F(RxTxSwitch, BurstSounds1750HzForTwoSecondsThenTheSidetoneTimerIsBack) {
    const int64_t start = platform::machineTimeNs();
    toneBurst();
    EXPECT_EQ(platform::machineTimeNs() - start, 2'000'000'000);
    EXPECT_EQ(rx.rawSample, 0);
    const auto writes = portLog();
    const auto speaker = txtest::levels(writes, "SPK");
    ASSERT_EQ(speaker.size(), 2u);
    EXPECT_EQ(speaker[0].value, 1750);
    EXPECT_EQ(speaker[1].value, 0);
    EXPECT_EQ(speaker[1].us - speaker[0].us, 2'000'000);
    // The standard interfaces get no PTT from the burst.
    EXPECT_TRUE(txtest::levels(writes, "MCR").empty());
    EXPECT_TRUE(txtest::levels(writes, "LPT").empty());
    // The timer is at 800 Hz again: a keyed dot sounds the sidetone.
}

TEST_F(RxTxSwitch, AfterTheBurstTheSidetoneIs800HzAgain) {
    toneBurst();
    sendLine("e@");
    const auto speaker = txtest::levels(portLog(), "SPK");
    // The burst gives the first two levels, 1750 and 0; the dot gives 800 and 0.
    ASSERT_EQ(speaker.size(), 4u);
    EXPECT_EQ(speaker[2].value, 800);
}

TEST_F(RxTxSwitch, BurstPttByInterface) {
    struct Case {
        const char* name;
        int16_t baycomMode, toneKeying, sidetoneOff;
        std::vector<Level> mcr, lcr;
        bool sounds;
    };
    const Case cases[] = {
        // BayCom: RTS and DTR on for the burst, then the modem's receive state again.
        {"baycom", 1, 0, 0, {{0, 0x03}, {0, 0x01}}, {{0, 0x40}}, true},
        {"tone keying", 0, 1, 0, {}, {{0, 0x40}, {0, 0x00}}, true},
        // Nothing to hear and nothing to key: only reception pauses.
        {"silent", 0, 0, 1, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ports.baycomMode = c.baycomMode;
        cfg.toneKeying = c.toneKeying;
        cfg.sidetoneOff = c.sidetoneOff;
        const int64_t start = platform::machineTimeNs();
        toneBurst();
        EXPECT_EQ(platform::machineTimeNs() - start, 2'000'000'000);
        const auto writes = portLog();
        // The release comes two seconds after the start, so times are cleared to compare the
        // values alone; the duration is checked above.
        auto strip = [](std::vector<Level> ls) {
            for (Level& l : ls) l.us = 0;
            return ls;
        };
        EXPECT_EQ(strip(txtest::levels(writes, "MCR")), c.mcr);
        EXPECT_EQ(strip(txtest::levels(writes, "LCR")), c.lcr);
        EXPECT_EQ(txtest::levels(writes, "SPK").size(), c.sounds ? 2u : 0u);
    }
}

TEST_F(RxTxSwitch, BurstIsIgnoredWhileTransmitting) {
    toggleRxTx();
    const int64_t start = platform::machineTimeNs();
    toneBurst();
    // Unchanged machine time shows that the call returns at once instead of sitting out two silent
    // seconds.
    EXPECT_EQ(platform::machineTimeNs(), start);
    EXPECT_TRUE(txtest::levels(portLog(), "SPK").empty());
}

TEST_F(RxTxSwitch, KeysTypedDuringTheBurstWaitForTheTransmitter) {
    play("wait 500\ntype ab\nwait 5000\n");
    const int64_t start = platform::machineTimeNs();
    toneBurst();
    // Typing at 500 ms must neither shorten nor lengthen the burst; the keys are then read in the
    // order typed.
    EXPECT_EQ(platform::machineTimeNs() - start, 2'000'000'000);
    EXPECT_EQ(platform::inkey(), "a");
    EXPECT_EQ(platform::inkey(), "b");
}

TEST_F(RxTxSwitch, ShiftF6PlaysTheBurstAndF6Switches) {
    play("key Shift+F6\nwait 3000\nkey F6\nwait 5000\n");
    // F6 is due about 3 s into the script, so the checks at 2.5 s and 3.5 s fall on either side of
    // it.
    idleFor(2500);
    EXPECT_EQ(run.txMode, 0);
    idleFor(1000);
    EXPECT_EQ(run.txMode, 1);
    const auto speaker = txtest::levels(portLog(), "SPK");
    // Just the burst's start and end: the switch to transmitting adds no sound without a keyed
    // character.
    ASSERT_EQ(speaker.size(), 2u);
    EXPECT_EQ(speaker[0].value, 1750);
}
