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
    // A directory in the way makes the file impossible to put in place, even for root.
    std::filesystem::create_directory(dir.path() + "/DATI0.CW");
    fillLog(12000);
    didah::emitCharacter("A");
    EXPECT_EQ(logs.textLogCount, 12000);
    EXPECT_EQ(rec.autoSaveCount, 0);
    EXPECT_NE(platform::screenRow(1).find("ERRORE SCRITTURA FILE DATI0.CW"), std::string::npos);
    // The station line says it too, where it stays after the status line is redrawn.
    EXPECT_NE(platform::stationStatus().lastNotice.find("DATI0.CW"), std::string::npos)
        << platform::stationStatus().lastNotice;
    std::filesystem::remove(dir.path() + "/DATI0.CW");
    didah::emitCharacter("B");  // the next character tries the same name again
    EXPECT_EQ(dir.read("DATI0.CW"), std::string(12000, 'x'));
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(rec.autoSaveCount, 1);
}

// Every character tries the save again; standard error says why once, not at every try.
TEST_F(TextOutput, AFailedAutomaticSaveSaysWhyOnce) {
    std::filesystem::create_directory(dir.path() + "/DATI0.CW");
    fillLog(12000);
    testing::internal::CaptureStderr();
    for (const char* c : {"A", "B", "C"}) didah::emitCharacter(c);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logs.textLogCount, 12000);
    const std::string reason =
        "didah: the file DATI0.CW could not be written (cannot replace DATI0.CW: it is a directory)";
    ASSERT_NE(said.find(reason), std::string::npos) << said;
    EXPECT_EQ(said.find(reason, said.find(reason) + 1), std::string::npos) << said;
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
