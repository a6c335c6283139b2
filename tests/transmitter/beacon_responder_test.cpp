// The responder (KA and the trigger text) and the beacon (types, periods, lines).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "status/status_line.h"
#include "state/receiver_state.h"
#include "transmitter/tx_fixture.h"

using namespace didah;

namespace {

class Responder : public txtest::TxFixture {
protected:
    void SetUp() override {
        TxFixture::SetUp();
        trigger("ABC");
        tx.responderOn = 1;
    }
    void trigger(const std::string& text) {
        for (auto& e : cfg.responderChars) e.clear();
        for (size_t i = 0; i < text.size(); ++i) cfg.responderChars[i] = text.substr(i, 1);
        cfg.responderLength = static_cast<int16_t>(text.size());
    }
    void receive(const std::vector<std::string>& decoded) {
        for (const auto& d : decoded) {
            if (d == "pause") responderReset();
            else responderTest(d);
        }
    }
};

}  // namespace

TEST_F(Responder, TheWholeTriggerInARowStartsTheCallSignReply) {
    struct Case {
        std::vector<std::string> decoded;
        bool replies;
    };
    const Case cases[] = {
        {{"A", "B", "C"}, true},
        {{"X", "A", "B", "C"}, true},
        {{"A", "A", "B", "C"}, false},  // the breaking A is not tried again as a first character
        {{"A", "B", "A", "B", "C"}, false},
        {{"A", "B", "ur", "C"}, false},
        {{"A", "B", "pause", "C"}, false},
        {{"A", "B"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.decoded));
        SetUp();
        receive(c.decoded);
        EXPECT_EQ(run.txMode, c.replies ? 1 : 0);
        EXPECT_EQ(tx.txLine, c.replies ? "  n0call  @" : "");
        EXPECT_EQ(tx.txLinePending, c.replies ? 1 : 0);
        if (c.replies) {
            EXPECT_EQ(tx.responderMatch, 0);
        }
    }
}

TEST_F(Responder, TheReplyComesAfterABurstAndATimeStampAtUnit15) {
    platform::locate(14, 1);
    tx.beaconMinute = 7;
    receive({"A", "B", "C"});
    EXPECT_EQ(platform::machineTimeNs(), 2'000'000'000);
    EXPECT_EQ(row(14).substr(0, 10), " 12:00:02 ");
    EXPECT_EQ(tx.txUnit, 15);
    EXPECT_EQ(tx.keyingDurations, (std::array<int16_t, 12>{15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}));
    EXPECT_EQ(tx.lastBeaconMinute, 7);
    EXPECT_EQ(platform::screenRow(1).substr(74, 5), "TRASM");
    transmitStep();
    EXPECT_EQ(row(4).substr(39, 12), "  N0CALL  @\xDB");
    EXPECT_EQ(run.txMode, 0);
    const auto speaker = txtest::levels(portLog(), "SPK");
    ASSERT_FALSE(speaker.empty());
    EXPECT_EQ(speaker[0].value, 1750);
}

TEST_F(Responder, KaIsAnsweredWithRRRAtTheOperatorsSpeed) {
    tx.txUnit = 9;
    applyTxUnit();
    tx.beaconMinute = 4;
    receive({"%"});
    EXPECT_EQ(platform::machineTimeNs(), 0);  // no burst
    EXPECT_EQ(tx.txLine, "  r r r   @");
    EXPECT_EQ(run.txMode, 1);
    EXPECT_EQ(tx.txUnit, 9);
    EXPECT_EQ(tx.lastBeaconMinute, 4);
    transmitStep();
    EXPECT_EQ(row(4).substr(39, 12), "  R R R   @\xDB");
}

TEST_F(Responder, ATriggerEndingInKaGetsTheWholeCallSignReply) {
    trigger("A%");
    receive({"A", "%"});
    EXPECT_EQ(platform::machineTimeNs(), 2'000'000'000);  // the burst is played
    EXPECT_EQ(run.txMode, 1);
    EXPECT_EQ(tx.txLine, "  n0call  @");
    EXPECT_EQ(tx.txUnit, 15);
}

TEST_F(Responder, WithoutATriggerTextOnlyKaIsAnswered) {
    trigger("");
    receive({"E", "T", "ur"});
    EXPECT_EQ(run.txMode, 0);
    EXPECT_EQ(tx.txLine, "");
    receive({"%"});
    EXPECT_EQ(tx.txLine, "  r r r   @");
}

TEST_F(Responder, ATwentyCharacterTriggerIsMatchedToItsEnd) {
    const std::string text = "ABCDEFGHIJKLMNOPQRST";
    trigger(text);
    for (char c : text) responderTest(std::string(1, c));
    EXPECT_EQ(tx.txLine, "  n0call  @");
}

namespace {

class Beacon : public txtest::TxFixture {
protected:
    void SetUp() override {
        TxFixture::SetUp();
        sent.clear();
        lines({"one", "two", "three"});
        tx.beaconPeriod = 1;
        tx.beaconType = 3;
    }
    void lines(const std::vector<std::string>& ls) {
        for (auto& l : tx.beaconLines) l.clear();
        for (size_t i = 0; i < ls.size(); ++i) tx.beaconLines[i + 1] = ls[i];
        tx.beaconLineCount = static_cast<int16_t>(ls.size() + 1);
    }
    // Time of day 12:mm:30.
    void atMinute(int minute) {
        platform::idleUntil(int64_t{minute} * 60'000'000'000 + 30'000'000'000, false);
    }
    // One beacon test; when it fires, the transmission is taken as sent.
    struct Sending {
        std::string line;
        int16_t toneKeying, sidetoneOff;
    };
    std::vector<Sending> sent;
    bool test() {
        beaconTest();
        if (run.txMode == 0) return false;
        sent.push_back({tx.txLine, cfg.toneKeying, cfg.sidetoneOff});
        toggleRxTx();
        tx.txLinePending = 0;
        return true;
    }
};

}  // namespace

TEST_F(Beacon, PeriodsCompareTheUnitsDigitsOfTheMinutes) {
    struct Case {
        int16_t period;
        std::vector<int> minutes;  // at which the beacon fires, from 12:00 to 12:21
    };
    const Case cases[] = {
        {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
        {5, {5, 10, 15, 20}},
        {3, {3, 6, 9, 10, 13, 16, 19, 20}},
        {7, {7, 10, 17, 20}},
        {9, {9, 10, 19, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        SetUp();
        tx.beaconPeriod = c.period;
        std::vector<int> fired;
        for (int m = 0; m <= 21; ++m) {
            atMinute(m);
            // Tested on every quiet tick: only the first test of a minute can fire.
            if (test()) fired.push_back(m);
            EXPECT_FALSE(test());
        }
        EXPECT_EQ(fired, c.minutes);
    }
}

TEST_F(Beacon, TypeOneSendsEachLineInCwThenInFm) {
    tx.beaconType = 1;
    cfg.sidetoneOff = 0;
    for (int m = 1; m <= 4; ++m) {
        atMinute(m);
        test();
        test();  // the FM sending of the same line follows at once
    }
    const std::vector<std::string> expected = {"one@", "one@", "two@", "two@", "three@", "three@", "one@", "one@"};
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].line, expected[i]);
        const bool fm = i % 2 == 1;
        EXPECT_EQ(sent[i].toneKeying, fm ? 1 : 0);
        EXPECT_EQ(sent[i].sidetoneOff, fm ? 0 : 1);
    }
}

TEST_F(Beacon, TypesTwoThreeAndLarger) {
    struct Case {
        int16_t type;
        std::vector<std::string> lines;
        int16_t toneKeying, sidetoneOff;
    };
    const Case cases[] = {
        {2, {"one@", "two@", "three@", "one@"}, 1, 0},
        {3, {"one@", "two@", "three@", "one@"}, 0, 1},
        // Any other type sends line 1 with the settings as they are.
        {4, {"one@", "one@", "one@", "one@"}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SetUp();
        tx.beaconType = c.type;
        cfg.toneKeying = 1;
        cfg.sidetoneOff = 1;
        for (int m = 1; m <= 4; ++m) {
            atMinute(m);
            test();
        }
        ASSERT_EQ(sent.size(), c.lines.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].line, c.lines[i]);
            EXPECT_EQ(sent[i].toneKeying, c.toneKeying);
            EXPECT_EQ(sent[i].sidetoneOff, c.sidetoneOff);
        }
    }
}

TEST_F(Beacon, EachSendingIsStampedAtTheCursor) {
    platform::locate(15, 1);
    atMinute(3);
    ASSERT_TRUE(test());
    EXPECT_EQ(row(15).substr(0, 10), " 12:03:30 ");
    EXPECT_EQ(tx.beaconMinute, 3);
    EXPECT_EQ(tx.lastBeaconMinute, 3);
}

TEST_F(Beacon, WithoutMessageLinesNothingIsSent) {
    for (int16_t count : {0, 1}) {
        SetUp();
        lines({});
        tx.beaconLineCount = count;
        tx.beaconPeriod = 0;
        for (int m = 0; m < 3; ++m) {
            atMinute(m);
            for (int i = 0; i < 5; ++i) EXPECT_FALSE(test());
        }
        EXPECT_TRUE(txtest::levels(portLog(), "LPT").empty());
    }
}

TEST_F(Beacon, AResponderReplyHoldsTheNextBeaconBack) {
    tx.beaconPeriod = 3;
    atMinute(3);
    ASSERT_TRUE(test());  // remembers 3
    atMinute(5);
    beaconTest();         // reads the digit 5, too early to fire
    ASSERT_EQ(run.txMode, 0);
    responderTest("%");  // remembers 5
    toggleRxTx();
    tx.txLinePending = 0;
    atMinute(6);
    EXPECT_FALSE(test());  // three minutes after the beacon, but one after the reply
    atMinute(8);
    EXPECT_TRUE(test());
}

TEST_F(Beacon, AStatusLineRedrawDuringTheBeaconStillEndsTheTransmission) {
    // An Esc dialogue, F5 or a full text log redraws the status line while the beacon line waits
    // in the queue: the unattended station must still go back to receiving.
    atMinute(1);
    beaconTest();
    ASSERT_EQ(run.txMode, 1);
    sourceStep();
    ASSERT_GT(txQueueWaiting(), 3);
    redrawStatusLine();
    ASSERT_EQ(txQueueWaiting(), 1);
    transmitStep();  // keys the "@" left waiting, then returns
    EXPECT_EQ(run.txMode, 0);
    EXPECT_EQ(ports.controlBits & 0x02, 0) << "PTT off";
}

TEST_F(Beacon, TheOperatorsOwnTransmissionLosesItsWaitingCharactersAsBefore) {
    toggleRxTx();
    tx.txLine = "abc@";
    tx.txLinePending = 1;
    sourceStep();
    redrawStatusLine();
    EXPECT_EQ(txQueueWaiting(), 0);
    EXPECT_EQ(run.txMode, 1);
}

TEST_F(Responder, AnAutomaticSaveDuringTheReplyStillEndsIt) {
    struct Case {
        const char* when;
        int16_t logCount;    // entries in the text log as KA arrives
        const char* script;  // what the operator does meanwhile
    };
    const Case cases[] = {
        // The log fills while the reply line is being queued.
        {"queuing the line", 11995, "wait 30000\n"},
        // Full once the line is queued (the switch's CR LF, "  r r r   @" and a blank: 14
        // entries): a key typed during the reply meets the full log, and the save's redraw
        // drops the characters waiting; the closing "@" must stay.
        {"keying the line", 12000 - 14, "wait 500\ntype x\nwait 30000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        SetUp();
        std::filesystem::remove(dir_.path() + "/DATI0.CW");
        rx.memorising = 1;
        logs.textLogCount = c.logCount;
        responderTest("%");
        play(c.script);
        bool ended = true;
        try {
            transmitStep();
        } catch (const platform::RunEnd&) {
            ended = false;  // still transmitting when the script ran out
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(run.txMode, 0);
        EXPECT_EQ(ports.controlBits & 0x02, 0);
        EXPECT_EQ(platform::inPort(ports.lptBase) & 0x02, 0);
        EXPECT_TRUE(platform::fileExists("DATI0.CW"));
        platform::attachFrontEnd(nullptr);
    }
}
