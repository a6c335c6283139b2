// F7 and F8: the memorised line, the predefined lines, and text files sent to their end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "transmitter/lines_and_files.h"
#include "transmitter/tx_fixture.h"

using namespace didah;

namespace {

class LinesAndFiles : public txtest::TxFixture {
protected:
    void SetUp() override {
        TxFixture::SetUp();
        for (int i = 1; i <= 4; ++i) cfg.predefinedLines[static_cast<size_t>(i)] = "line" + std::to_string(i);
        tx.memoLine = "memo";
        tx.txUnit = 2;
        applyTxUnit();
    }
    // What row 4 shows from column 40 up to the block.
    std::string keyed() {
        std::string r = row(4).substr(39);
        r = r.substr(0, r.find('\xDB'));
        while (!r.empty() && r.back() == ' ') r.pop_back();
        return r;
    }
};

}  // namespace

TEST_F(LinesAndFiles, F8ChoosesThePredefinedLineOfADigitTypedWithinOneSecond) {
    struct Case {
        const char* script;  // keys after F8
        const char* line;
        int64_t waitedMs;
        const char* leftInKeyboard;
    };
    const Case cases[] = {
        {"wait 200\nkey 3\n", "line3", 200, ""},
        {"key 1\n", "line1", 0, ""},
        {"wait 999\nkey 4\n", "line4", 999, ""},
        {"wait 200\nkey 7\n", "memo", 200, ""},       // any other key: the memorised line
        {"wait 100\nkey F1\n", "memo", 100, ""},      // an extended key is consumed too
        {"wait 1100\nkey 2\n", "memo", 1000, "2"},    // too late: the digit stays for the keyer
        {"", "memo", 1000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        SetUp();
        platform::enableEvent(platform::Event::F1, false);
        play(std::string(c.script) + "wait 5000\n");
        const int64_t start = platform::machineTimeNs();
        chooseLine();
        EXPECT_EQ((platform::machineTimeNs() - start) / 1'000'000, c.waitedMs);
        EXPECT_EQ(tx.txLine, c.line);
        EXPECT_EQ(tx.txLinePending, 1);
        platform::idleUntil(start + 2'000'000'000, false);
        std::string left;
        for (std::string k = platform::inkey(); !k.empty(); k = platform::inkey()) left += k;
        EXPECT_EQ(left, c.leftInKeyboard);
    }
}

TEST_F(LinesAndFiles, ALinePreparedWhileReceivingIsSentRightAfterTheSwitch) {
    cfg.predefinedLines[1] = " cq de ik1abc k@";
    play("key F8 1\nwait 100\nkey F6\nwait 60000\n");
    idleFor(200);
    ASSERT_EQ(run.txMode, 1);
    transmitStep();
    EXPECT_EQ(keyed(), " CQ DE IK1ABC K@");
    EXPECT_EQ(run.txMode, 0);
}

TEST_F(LinesAndFiles, AnEmptyMemorisedLineQueuesOnlyTheBlank) {
    tx.memoLine.clear();
    chooseLine();
    sourceStep();
    EXPECT_EQ(txQueueWaiting(), 1);
    EXPECT_EQ(tx.txQueue[static_cast<size_t>(tx.txQueueIn)], ' ');
}

TEST_F(LinesAndFiles, F7TypesTheLineOnRowTwoAndShiftF7TheFileName) {
    platform::locate(15, 9);
    play("key F7\ntype cq test\nkey Enter\nwait 100\nkey Shift+F7\nkey Enter\nwait 100\n");
    idleFor(50);
    EXPECT_EQ(tx.memoLine, "cq test");
    EXPECT_EQ(tx.txFileName, "DUMMY");
    idleFor(100);
    EXPECT_EQ(tx.txFileName, "dummy");  // an empty reply
    EXPECT_EQ(row(1).substr(0, 50), "nome file (con estensione )da trasmettere         ");
    EXPECT_EQ(row(2).substr(0, 2), "? ");
    EXPECT_EQ(platform::cursorRow(), 15);
    EXPECT_EQ(platform::cursorCol(), 9);
}

TEST_F(LinesAndFiles, AFileIsSentAsLettersWhateverTheirCaseThenBackToReceiving) {
    dir_.write("msg.txt", "ABC de\r\nx");
    tx.txFileName = "MSG.TXT";
    toggleRxTx();
    startFileTransmission();
    ASSERT_EQ(run.fileTxActive, 1);
    transmitStep();
    EXPECT_EQ(run.txMode, 0);
    EXPECT_EQ(run.fileTxActive, 0);
    EXPECT_FALSE(tx.txFile);
    EXPECT_EQ(keyed(), "ABC DEX");  // the line end is keyed as a pause, not shown here
    EXPECT_EQ(row(12).substr(0, 6), "ABC DE");
    EXPECT_EQ(row(13).substr(0, 1), "X");
    // The switch back comes only after the last character has been keyed completely.
    EXPECT_EQ(tx.patternActive, 0);
    EXPECT_EQ(tx.txKey, 0);
    const auto writes = portLog();
    const auto lpt = txtest::levels(writes, "LPT");
    ASSERT_GE(lpt.size(), 3u);
    EXPECT_EQ(lpt.back().value, 0x01);
    // X (-..-) ends with a dash; after it: its gap slot and two end slots, the pass that ends
    // the character, and the switch at the start of the pass that finds the queue empty.
    EXPECT_EQ(lpt.back().us - lpt[lpt.size() - 2].us,
              txtest::unitsUs(3, 2) + txtest::kShortPassUs - 225);
}

TEST_F(LinesAndFiles, AnAtInAFileEndsTheTransmissionAndTheRestIsNeverRead) {
    dir_.write("dummy", "e@t");
    toggleRxTx();
    startFileTransmission();
    transmitStep();
    EXPECT_EQ(keyed(), "E@");
    EXPECT_EQ(run.fileTxActive, 0);
    // Started again, the file begins from its first character.
    toggleRxTx();
    startFileTransmission();
    transmitStep();
    EXPECT_EQ(keyed(), "E@E@");
}

TEST_F(LinesAndFiles, AMissingFileIsReportedAndNothingStarts) {
    tx.txFileName = "nothere.txt";
    tx.txLinePending = 1;
    platform::locate(14, 1);
    startFileTransmission();
    EXPECT_EQ(row(14).substr(0, 23), "ERRORE FILE INESISTENTE");
    EXPECT_EQ(run.fileTxActive, 0);
    EXPECT_EQ(tx.txFileName, "nothere.txt");
    EXPECT_EQ(tx.txLinePending, 0);  // a prepared line is dropped all the same
}

TEST_F(LinesAndFiles, ShiftF8DuringAFileKeepsItGoing) {
    dir_.write("dummy", "eeeeee");
    startFileTransmission();
    const auto* file = tx.txFile.get();
    fileSource();
    startFileTransmission();
    EXPECT_EQ(tx.txFile.get(), file);
    EXPECT_EQ(run.fileTxActive, 1);
}

TEST_F(LinesAndFiles, ALinePreparedDuringAFileGoesFirstAndTheFileContinues) {
    dir_.write("dummy", "ttt");
    toggleRxTx();
    startFileTransmission();
    play("wait 30\nkey F8 2\nwait 60000\n");
    cfg.predefinedLines[2] = "ee";
    transmitStep();
    // The first T is being keyed and the second waits when the line comes; the file goes on
    // once the line has been keyed.
    EXPECT_EQ(keyed(), "TTEE T");
    EXPECT_EQ(run.txMode, 0);
}

TEST_F(LinesAndFiles, ANameThatIsNoFileOfTheDirectoryIsReportedLikeAMissingFile) {
    std::filesystem::create_directory(dir_.path() + "/folder");
    for (const char* name : {"folder", "../elsewhere.txt"}) {
        SCOPED_TRACE(name);
        tx.txFileName = name;
        platform::locate(14, 1);
        startFileTransmission();
        EXPECT_EQ(row(14).substr(0, 23), "ERRORE FILE INESISTENTE");
        EXPECT_EQ(run.fileTxActive, 0);
    }
}

TEST_F(LinesAndFiles, AFileStartedWhileReceivingIsClosedByTheSwitch) {
    dir_.write("dummy", "eee");
    startFileTransmission();
    ASSERT_EQ(run.fileTxActive, 1);
    toggleRxTx();
    EXPECT_EQ(run.fileTxActive, 0);
    EXPECT_FALSE(tx.txFile);
    play("wait 3000\nkey F6\nwait 100\n");
    transmitStep();
    EXPECT_EQ(keyed(), "");
    EXPECT_EQ(tx.txCharCount, 0);
}
