// The transmit queue: what goes in, how it is shown and recorded, what comes out and when.
#include <gtest/gtest.h>

#include <string>

#include "state/receiver_state.h"
#include "transmitter/tx_fixture.h"

using namespace didah;

namespace {

class TransmitQueue : public txtest::TxFixture {
protected:
    void enqueue(char c) {
        tx.txChar.assign(1, c);
        enqueueChar();
    }
    // The codes waiting, oldest first (the queue is left as it was).
    std::string waiting() const {
        std::string s;
        for (int16_t i = tx.txQueueOut; i != tx.txQueueIn;) {
            i = static_cast<int16_t>(i == 200 ? 0 : i + 1);
            s.push_back(static_cast<char>(tx.txQueue[static_cast<size_t>(i)]));
        }
        return s;
    }
};

}  // namespace

TEST_F(TransmitQueue, LettersChangeCaseAndCharactersWithoutAnEntryAreDropped) {
    struct Case {
        char typed;
        int queued;  // -1: dropped
    };
    const Case cases[] = {
        {'a', 'A'}, {'z', 'Z'}, {'c', 'C'},
        // Upper case selects the special sequences at the lower-case codes; others are empty.
        {'C', 'c'}, {'R', 'r'}, {'S', 's'}, {'U', 'u'}, {'X', -1}, {'Q', -1},
        {'5', '5'}, {'@', '@'}, {'\r', 13}, {'\x9C', 0x9C},
        {'\n', -1}, {'\0', -1}, {'\x1B', -1}, {'\xFF', -1}, {'#', -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(static_cast<uint8_t>(c.typed)));
        tx.txQueueOut = tx.txQueueIn;
        logs.textLogCount = 0;
        platform::locate(15, 10);
        enqueue(c.typed);
        if (c.queued < 0) {
            EXPECT_EQ(waiting(), "");
            EXPECT_EQ(logs.textLogCount, 0);
            EXPECT_EQ(platform::cursorCol(), 10);  // no echo
            EXPECT_EQ(platform::cursorRow(), 15);
        } else {
            EXPECT_EQ(waiting(), std::string(1, static_cast<char>(c.queued)));
            ASSERT_EQ(logs.textLogCount, 1);
            EXPECT_EQ(logs.textLog[1], c.queued);  // the converted code is recorded
            if (c.queued != 13) {
                EXPECT_EQ(platform::cellChar(15, 10), c.queued);
            }
        }
    }
}

TEST_F(TransmitQueue, EnterIsQueuedAsALineBreakOfTheReceivedText) {
    platform::locate(14, 30);
    enqueue('\r');
    EXPECT_EQ(waiting(), "\r");
    EXPECT_EQ(platform::cursorRow(), 15);
    EXPECT_EQ(platform::cursorCol(), 1);
}

TEST_F(TransmitQueue, WithoutEgaABlockMarksTheNextPositionAndEnterLeavesABlankFirst) {
    run.egaMode = 0;
    platform::locate(14, 5);
    enqueue('a');
    EXPECT_EQ(platform::cellChar(14, 5), 'A');
    EXPECT_EQ(platform::cellChar(14, 6), 0xDB);
    EXPECT_EQ(platform::cursorCol(), 6);  // on the block: the next echo overwrites it
    enqueue('\r');
    EXPECT_EQ(platform::cellChar(14, 6), ' ');
    EXPECT_EQ(platform::cursorRow(), 15);
    EXPECT_EQ(platform::cursorCol(), 1);
    EXPECT_EQ(platform::cellChar(15, 1), 0xDB);
}

TEST_F(TransmitQueue, PastRow23TheEchoContinuesAtRow12) {
    platform::locate(23, 80);
    enqueue('a');
    EXPECT_EQ(platform::cellChar(23, 80), 'A');
    EXPECT_EQ(platform::cursorRow(), 12);
    EXPECT_EQ(platform::cursorCol(), 1);
    // Even a dropped character brings a cursor from below row 23 back.
    platform::locate(24, 3);
    enqueue('#');
    EXPECT_EQ(platform::cursorRow(), 12);
    EXPECT_EQ(platform::cursorCol(), 1);
}

TEST_F(TransmitQueue, NothingIsRecordedWhileMemorisingIsOff) {
    rx.memorising = 0;
    enqueue('a');
    EXPECT_EQ(waiting(), "A");
    EXPECT_EQ(logs.textLogCount, 0);
}

TEST_F(TransmitQueue, AFullTextLogIsSavedAndTheQueueEmptiedWithTheCharacter) {
    enqueue('e');
    logs.textLogCount = 12000;
    enqueue('t');
    EXPECT_EQ(waiting(), "");  // the save redraws the status line, which empties the queue
    EXPECT_EQ(logs.textLogCount, 0);
    EXPECT_EQ(dir_.read("DATI0.CW").size(), 12000u);
    enqueue('m');
    EXPECT_EQ(waiting(), "M");
    EXPECT_EQ(logs.textLogCount, 1);
    EXPECT_EQ(logs.textLog[1], 'M');
}

TEST_F(TransmitQueue, RowFourShowsKeyedCharactersFromColumn40To78ThenStartsAgain) {
    for (int i = 0; i < 41; ++i) enqueue(static_cast<char>('a' + i % 26));
    enqueue('\r');
    enqueue('e');
    platform::locate(16, 7);
    for (int i = 0; i < 43; ++i) ASSERT_TRUE(dequeueStep());
    EXPECT_FALSE(dequeueStep());
    // 39 characters fill columns 40-78; the 40th and 41st overwrite 40 and 41; Enter is not
    // shown and the E follows at 42 with the block after it.
    const std::string row4 = row(4);
    EXPECT_EQ(row4.substr(39, 3), "NOE");
    EXPECT_EQ(platform::cellChar(4, 43), 0xDB);
    EXPECT_EQ(row4.substr(43, 35), "EFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLM");
    // The block that followed column 78 stays where it was: the echo only writes 40-78.
    EXPECT_EQ(platform::cellChar(4, 79), 0xDB);
    EXPECT_EQ(tx.txEchoColumn, 43);
    // The received-text cursor is where it was.
    EXPECT_EQ(platform::cursorRow(), 16);
    EXPECT_EQ(platform::cursorCol(), 7);
}

TEST_F(TransmitQueue, HoldsTwoHundredCharactersAndRefusesMore) {
    for (int i = 0; i < 205; ++i) enqueue('e');
    EXPECT_EQ(txQueueWaiting(), 200);
    EXPECT_EQ(waiting(), std::string(200, 'E'));
    EXPECT_EQ(logs.textLogCount, 200 + 2 * 2);  // refused characters are not recorded either
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(dequeueStep());
    EXPECT_FALSE(dequeueStep());
}

TEST_F(TransmitQueue, ALongLineIsCutToTheRoomLeftAndKeepsItsClosingAt) {
    struct Case {
        int alreadyWaiting;
        int lineLength;  // letters before the "@"
        bool closes;
        int lettersQueued;
    };
    const Case cases[] = {
        {0, 198, true, 198},  // fits with its blank
        {0, 199, true, 199},  // fits, its blank does not
        {0, 250, true, 199},
        {50, 180, true, 149},
        {0, 250, false, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineLength);
        tx.txQueueOut = tx.txQueueIn;
        for (int i = 0; i < c.alreadyWaiting; ++i) enqueue('t');
        tx.txLine = std::string(static_cast<size_t>(c.lineLength), 'e') + (c.closes ? "@" : "");
        tx.txLinePending = 1;
        sourceStep();
        EXPECT_EQ(tx.txLinePending, 0);
        const std::string w = waiting().substr(static_cast<size_t>(c.alreadyWaiting));
        std::string expected(static_cast<size_t>(c.lettersQueued), 'E');
        if (c.closes) expected += '@';
        if (c.alreadyWaiting + static_cast<int>(expected.size()) < 200) expected += ' ';
        EXPECT_EQ(w, expected);
    }
}

TEST_F(TransmitQueue, AKeyWaitsInTheKeyboardWhileTheQueueIsFull) {
    for (int i = 0; i < 200; ++i) enqueue('e');
    platform::pressKey({platform::KeyName::Char, 'a', 0});
    sourceStep();
    EXPECT_EQ(txQueueWaiting(), 200);
    ASSERT_TRUE(dequeueStep());
    sourceStep();
    EXPECT_EQ(waiting().back(), 'A');
}

TEST_F(TransmitQueue, APendingLineComesFirstWholeWithABlankAndKeysWait) {
    platform::pressKey({platform::KeyName::Char, 'k', 0});
    tx.txLine = "cq de";
    tx.txLinePending = 1;
    sourceStep();
    EXPECT_EQ(waiting(), "CQ DE ");
    sourceStep();  // one key a pass
    EXPECT_EQ(waiting(), "CQ DE K");
}

TEST_F(TransmitQueue, AnAtTypedMidTextEndsTheTransmissionWhenItIsReachedAndDropsTheRest) {
    tx.txUnit = 3;
    applyTxUnit();
    toggleRxTx();
    for (char c : std::string("ab@cd")) platform::pressKey({platform::KeyName::Char, static_cast<uint8_t>(c), 0});
    transmitStep();
    EXPECT_EQ(run.txMode, 0);
    EXPECT_EQ(waiting(), "");
    // All five were queued and echoed as typed; A, B and the "@" were started.
    EXPECT_EQ(row(12).substr(0, 5), "AB@CD");
    EXPECT_EQ(row(4).substr(39, 4), "AB@\xDB");
    EXPECT_EQ(tx.txCharCount, 3);
    EXPECT_EQ(tx.txDotCount + tx.txDashCount, 6);  // .- and -... only
    EXPECT_EQ(platform::screenRow(1).substr(74, 5), "RICEZ");
}

TEST_F(TransmitQueue, F5DropsTheWaitingCharactersAndTheOneBeingKeyedIsFinished) {
    tx.txUnit = 10;
    applyTxUnit();
    toggleRxTx();
    // P is started at once, the rest is queued within a few passes; F5 comes during P.
    play("type paris\nwait 200\nkey F5\nwait 2000\nkey F6\nwait 100\n");
    transmitStep();
    EXPECT_EQ(row(4).substr(39, 2), "P\xDB");
    EXPECT_EQ(row(12).substr(0, 5), "PARIS");
    EXPECT_EQ(tx.txCharCount, 1);
    EXPECT_EQ(tx.txDotCount, 2);
    EXPECT_EQ(tx.txDashCount, 2);
    EXPECT_EQ(tx.patternActive, 0);
}
