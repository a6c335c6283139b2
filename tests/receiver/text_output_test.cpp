// Received text on the screen and in the text log, and the automatic save of a full log.
#include "receiver/text_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/machine.h"
#include "platform/station_status.h"
#include "state/receiver_state.h"
#include "recording/recording.h"
#include "state/recording_state.h"
#include "state/program_state.h"
#include "platform/files_names.h"
#include "platform/files_system_calls.h"
#include "support/disk_full.h"
#include "support/test_support.h"

namespace {

using didah::cfg;
using didah::logs;
using didah::rec;
using didah::rx;

class TextOutput : public testing::Test {
protected:
    void SetUp() override {
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Ega);
        platform::setColour(15);
        platform::locate(12, 1);
    }
    std::string logText(int from = 1) const {
        std::string text;
        for (int i = from; i <= logs.textLogCount; ++i) text += static_cast<char>(logs.textLog[i]);
        return text;
    }
    // A log filled to `count` entries with "x".
    void fillLog(int count) {
        for (int i = 1; i <= count; ++i) logs.textLog[static_cast<size_t>(i)] = 'x';
        logs.textLogCount = static_cast<int16_t>(count);
    }
    testsupport::TempDir dir;
};

TEST_F(TextOutput, LineBreakAfterEightyThenEverySeventyNine) {
    for (int i = 0; i < 80 + 79 + 5; ++i) logs.appendText('a');
    const std::string text = logText();
    ASSERT_EQ(text.size(), 80u + 2 + 79 + 2 + 5);
    EXPECT_EQ(text.substr(80, 2), "\r\n");
    EXPECT_EQ(text.substr(82 + 79, 2), "\r\n");
    EXPECT_EQ(text.find('\r', 82), 82u + 79);
    EXPECT_EQ(logs.textLogColumn, 6);  // the count restarts at 1 after a break
}

TEST_F(TextOutput, SeveralCharactersAreStoredOneByOneWithTheColumn) {
    logs.textLogColumn = 78;
    didah::emitCharacter(" > ");
    EXPECT_EQ(logText(), " >\r\n ");
    EXPECT_EQ(logs.textLogColumn, 2);
    didah::emitCharacter("cq");
    EXPECT_EQ(logText(), " >\r\n cq");
}

TEST_F(TextOutput, ColouredPassesAlternate) {
    cfg.colourOption = 1;
    didah::emitCharacter("AB");
    didah::emitBlank();
    rx.screenParity = 1;
    didah::emitCharacter("C");
    EXPECT_EQ(platform::screenRow(12).substr(0, 4), "AB C");
    EXPECT_EQ(platform::cellColour(12, 1), 2);
    EXPECT_EQ(platform::cellColour(12, 2), 2);
    EXPECT_EQ(platform::cellColour(12, 4), 4);
    EXPECT_EQ(platform::textColour(), 15);
    EXPECT_EQ(platform::cursorCol(), 5);
    EXPECT_EQ(logText(), "AB C");
}

TEST_F(TextOutput, WithoutColourABlockMarksTheNextPlace) {
    cfg.colourOption = 0;
    didah::emitCharacter("cq");
    EXPECT_EQ(platform::screenRow(12).substr(0, 4), "cq\xDB ");
    EXPECT_EQ(platform::cursorRow(), 12);
    EXPECT_EQ(platform::cursorCol(), 3);
    didah::emitBlank();
    didah::emitCharacter("E");
    EXPECT_EQ(platform::screenRow(12).substr(0, 6), "cq E\xDB ");
    EXPECT_EQ(platform::cursorCol(), 5);
}

TEST_F(TextOutput, NothingIsStoredWhileNotMemorising) {
    rx.memorising = 0;
    didah::emitCharacter("AB");
    didah::emitBlank();
    EXPECT_EQ(logs.textLogCount, 0);
    EXPECT_EQ(platform::screenRow(12).substr(0, 3), "AB ");
}

TEST_F(TextOutput, FullLogIsSavedAndTheCharacterMeetingItIsLost) {
    fillLog(12000);
    logs.textLog[12000] = 'z';
    didah::emitCharacter("QRS");  // Q meets the full log; R and S go into the emptied one
    EXPECT_EQ(dir.read("DATI0.CW"), std::string(11999, 'x') + "z");
    EXPECT_EQ(logText(), "RS");
    EXPECT_EQ(rec.autoSaveCount, 1);
    EXPECT_EQ(platform::screenRow(1).substr(34, 13), "   NMEM     0");  // drawn as emptied
    fillLog(12000);
    didah::emitCharacter("T");
    EXPECT_EQ(dir.read("DATI1.CW"), std::string(12000, 'x'));
    EXPECT_EQ(logs.textLogCount, 0);
}

TEST_F(TextOutput, BlankMeetingAFullLogIsDropped) {
    fillLog(12000);
    didah::emitBlank();
    EXPECT_EQ(logs.textLogCount, 12000);
    EXPECT_FALSE(platform::fileExists("DATI0.CW"));
    EXPECT_EQ(rec.autoSaveCount, 0);
}

TEST_F(TextOutput, LineBreakMayPassTheStoreLimit) {
    fillLog(11999);
    logs.textLogColumn = 79;
    didah::emitCharacter("A");
    EXPECT_EQ(logs.textLogCount, 12002);
    EXPECT_EQ(logText(12000), "A\r\n");
}

TEST_F(TextOutput, ScreenFullStampsTheLogEvenWhenNotMemorising) {
    rx.memorising = 0;
    platform::locate(23, 80);
    didah::emitCharacter("A");
    didah::screenFullTest();
    EXPECT_EQ(platform::cursorRow(), 12);
    EXPECT_EQ(platform::cursorCol(), 1);
    EXPECT_EQ(logText(), "\r\n12:00:00\r\n");
    EXPECT_EQ(rx.screenParity, 1);
    didah::screenFullTest();  // on row 12 nothing happens
    EXPECT_EQ(logs.textLogCount, 12);
}

TEST_F(TextOutput, StampUsesTheReserveAndDropsTheRest) {
    fillLog(12005);
    didah::stampTextLog();
    EXPECT_EQ(logs.textLogCount, 12010);
    EXPECT_EQ(logText(12006), "\r\n12:");
    didah::stampTextLog();
    EXPECT_EQ(logs.textLogCount, 12010);
}

TEST_F(TextOutput, ColourPassesFollowTheScreenWraps) {
    cfg.colourOption = 1;
    for (int pass = 0; pass < 3; ++pass) {
        const int expected = pass % 2 == 0 ? 2 : 4;
        for (int i = 0; i < 12 * 80; ++i) {
            didah::emitCharacter(pass == 1 ? "B" : "A");
            didah::screenFullTest();
        }
        EXPECT_EQ(platform::cellColour(12, 1), expected) << pass;
        EXPECT_EQ(platform::cellColour(23, 80), expected) << pass;
    }
}

TEST_F(TextOutput, FailedAutomaticSaveKeepsTheLog) {
    // A full disk: the file cannot be written.
    testsupport::diskFull::fillAfter(0);
    fillLog(12000);
    didah::emitCharacter("A");
    EXPECT_EQ(logs.textLogCount, 12000);
    EXPECT_EQ(rec.autoSaveCount, 0);
    EXPECT_NE(platform::screenRow(1).find("ERRORE SCRITTURA FILE DATI0.CW"), std::string::npos);
    // The station line says it too, where it stays after the status line is redrawn.
    EXPECT_NE(platform::stationStatus().lastNotice.find("DATI0.CW"), std::string::npos)
        << platform::stationStatus().lastNotice;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/DATI0.CW")) << "a failed save leaves nothing";
    platform::files::useRealSystemCalls();
    didah::emitCharacter("B");  // the next character tries the same name again
    EXPECT_EQ(dir.read("DATI0.CW"), std::string(12000, 'x') + "A");
    EXPECT_EQ(logText(), "B");
    EXPECT_EQ(rec.autoSaveCount, 1);
    EXPECT_EQ(platform::stationStatus().lastNotice,
              "DATI0.CW saved, with the text kept in memory while it could not be written");
}

// Every character tries the save again; standard error says why once, not at every try.
TEST_F(TextOutput, AFailedAutomaticSaveSaysWhyOnce) {
    testsupport::diskFull::fillAfter(0);
    fillLog(12000);
    testing::internal::CaptureStderr();
    for (const char* c : {"A", "B", "C"}) didah::emitCharacter(c);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logs.textLogCount, 12000);
    const std::string reason =
        "didah: the file DATI0.CW could not be written (cannot write DATI0.CW: No space left on device)";
    ASSERT_NE(said.find(reason), std::string::npos) << said;
    EXPECT_EQ(said.find(reason, said.find(reason) + 1), std::string::npos) << said;
}

// A folder of that name is no file to replace: the save takes the next number.
TEST_F(TextOutput, AFolderUnderTheAutomaticNameIsPassedOver) {
    std::filesystem::create_directory(dir.path() + "/DATI0.CW");
    fillLog(12000);
    didah::emitCharacter("A");
    EXPECT_EQ(dir.read("DATI1.CW"), std::string(12000, 'x'));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/DATI0.CW"));
    EXPECT_EQ(rec.autoSaveCount, 2);
}

// A disk full for an hour and more: every received character, the blanks between the words
// and the time stamps of the screen's wraps are kept until the save works again, and then go
// into the file in the order they came; the failure stays on the station line meanwhile.
TEST_F(TextOutput, NothingReceivedIsLostWhileTheAutomaticSaveFails) {
    fillLog(12000);
    testsupport::diskFull::fillAfter(0);
    std::string expected(12000, 'x');
    int column = 0;
    const std::string words = "CQ DE IK1ABC ";
    for (int i = 0; i < 18000; ++i) {
        const char c = words[static_cast<size_t>(i) % words.size()];
        if (c == ' ') didah::emitBlank();
        else didah::emitCharacter(std::string(1, c));
        expected += c;
        if (++column > 79) {
            column = 1;
            expected += "\r\n";
        }
        if (i % 960 == 959) {
            didah::stampTextLog();
            expected += "\r\n12:00:00\r\n";
        }
        if (i == 9000) platform::notice("audio in: tone found at 700 Hz");
    }
    EXPECT_EQ(logs.textLogCount, 12000);
    EXPECT_EQ(rec.autoSaveCount, 0);
    EXPECT_NE(platform::stationStatus().lastNotice.find("DATI0.CW could not be written"), std::string::npos)
        << platform::stationStatus().lastNotice;
    platform::files::useRealSystemCalls();
    didah::emitCharacter("K");  // room again: the save works, and this character is the log's first
    const std::string saved = dir.read("DATI0.CW");
    EXPECT_EQ(saved.size(), expected.size());
    EXPECT_TRUE(saved == expected) << "the file differs from what was received";
    EXPECT_EQ(logText(), "K");
    EXPECT_EQ(rec.autoSaveCount, 1);
}

// Saves of earlier runs keep their numbers: the run's automatic save takes the next number no
// file uses, says so, and numbers its later saves on from there.
TEST_F(TextOutput, TheAutomaticSaveReplacesNoFileFromBeforeThisRun) {
    dir.write("DATI0.CW", "yesterday's text");
    dir.write("dati1.cwe", " 7 -7 ");
    fillLog(12000);
    didah::emitCharacter("A");
    EXPECT_EQ(dir.read("DATI0.CW"), "yesterday's text");
    EXPECT_EQ(dir.read("dati1.cwe"), " 7 -7 ");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/DATI1.CW"));
    EXPECT_EQ(dir.read("DATI2.CW"), std::string(12000, 'x'));
    EXPECT_EQ(platform::stationStatus().lastNotice,
              "DATI0.CW is there from before this run: the automatic save goes to DATI2.CW");
    fillLog(3);
    didah::autoSaveText();
    EXPECT_EQ(dir.read("DATI3.CW"), "xxx");
    EXPECT_EQ(rec.autoSaveCount, 4);
}

// What is kept while the save fails has a bound, well beyond a day's reception: past it the
// loss is said once, and what was kept is still saved whole.
TEST_F(TextOutput, WhatIsKeptWhileTheSaveFailsIsBounded) {
    fillLog(12000);
    testsupport::diskFull::fillAfter(0);
    didah::emitCharacter("A");
    for (size_t i = 0; i < didah::kTextKeptMax + 100; ++i) didah::emitBlank();
    testing::internal::CaptureStderr();
    for (const char* c : {"C", "D"}) didah::emitCharacter(c);  // the save is tried again and fails
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string loss = "didah: the text kept in memory has reached 1048576 characters: what comes now is lost "
                             "until DATI0.CW can be written\n";
    EXPECT_EQ(said, loss);
    platform::files::useRealSystemCalls();
    didah::emitCharacter("B");
    const std::string saved = dir.read("DATI0.CW");
    EXPECT_EQ(saved.size(), 12000 + didah::kTextKeptMax);
    EXPECT_EQ(saved.substr(12000, 4), "A   ");
    EXPECT_EQ(logText(), "B");
}

// However many files the folder holds, an automatic save reads it once.
TEST_F(TextOutput, TheAutomaticSaveReadsTheFolderOnce) {
    for (int n = 0; n < 3000; ++n) dir.write("dati" + std::to_string(n) + ".cw", "");
    fillLog(12000);
    const size_t reads = platform::files::directoryReads();
    didah::emitCharacter("A");
    EXPECT_EQ(platform::files::directoryReads() - reads, 1u);
    EXPECT_EQ(dir.read("DATI3000.CW"), std::string(12000, 'x'));
    EXPECT_EQ(platform::stationStatus().lastNotice,
              "dati0.cw is there from before this run: the automatic save goes to DATI3000.CW");
}

TEST_F(TextOutput, AutomaticNamesGoOnPastNine) {
    for (int i = 0; i < 12; ++i) {
        fillLog(3);
        didah::autoSaveText();
    }
    for (const char* name : {"DATI0.CW", "DATI9.CW", "DATI10.CW", "DATI11.CW"}) {
        EXPECT_EQ(dir.read(name), "xxx") << name;
    }
    EXPECT_EQ(rec.autoSaveCount, 12);
}

TEST_F(TextOutput, WriteTextFileGivesExactlyTheEntries) {
    rec.textFileName = "RUN.CWC";
    logs.textLog[1] = 'A';
    logs.textLog[2] = 13;
    logs.textLog[3] = 10;
    logs.textLog[4] = 0x95;  // ò
    logs.textLog[5] = 0;
    logs.textLogCount = 5;
    didah::writeTextFile();
    EXPECT_EQ(dir.read("RUN.CWC"), std::string("A\r\n\x95\0", 5));
    EXPECT_EQ(logs.textLogCount, 0);
    didah::writeTextFile();
    EXPECT_EQ(dir.read("RUN.CWC"), "");
    EXPECT_TRUE(platform::fileExists("RUN.CWC"));
}

}  // namespace
