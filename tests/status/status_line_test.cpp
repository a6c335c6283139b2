// The status line on row 1.
#include "status/status_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/station_status.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "support/test_support.h"
#include "state/transmitter_state.h"

namespace {

using didah::logs;
using didah::run;
using didah::rx;
using didah::tx;

class StatusLine : public testing::Test {
protected:
    // Parks the cursor away from row 1, so a test can tell whether drawing put it back.
    void SetUp() override {
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Ega);
        platform::locate(17, 33);
    }
    std::string row1() { return platform::screenRow(1); }
};

TEST_F(StatusLine, AtStart) {
    didah::drawStatusLine();
    // The pieces add up to the full 80 columns: 59 for the first part, a blank, 13 for the message
    // in columns 61-73, a blank, the five letters in 75-79 and a last blank.
    const std::string expected = std::string(" L.U.RIC ") + "20" + "   NFIL " + " 5" + " " + " N " +
                                 "  MEM " + "INS" + "   NMEM " + "    0" + "  F1 = HELP " +
                                 " " + std::string(13, ' ') + " " + "RICEZ" + " ";
    EXPECT_EQ(row1(), expected);
    EXPECT_EQ(platform::cursorRow(), 17);
    EXPECT_EQ(platform::cursorCol(), 33);
}

// Sets each field away from its starting value. The numbers -3 and 12002 just fill their fields of
// two and five columns.
TEST_F(StatusLine, ShowsEveryStateField) {
    rx.reducedCharEnd = 1;
    rx.memorising = 0;
    rx.syncRequested = 1;
    run.txMode = 1;
    logs.textLogCount = 12002;
    rx.filterCount = -3;
    didah::drawStatusLine();
    EXPECT_EQ(row1().substr(0, 59),
              " L.U.RIC 20   NFIL -3  R   MEM DIS   NMEM 12002  F1 = HELP ");
    // Offsets count from 0 and columns from 1, so offset 60 is column 61.
    EXPECT_EQ(row1().substr(60, 13), "in SINCRONIZ ");
    EXPECT_EQ(row1().substr(74, 5), "TRASM");
}

TEST_F(StatusLine, WideNumberPushesTheFirstPartRight) {
    platform::locate(1, 1);
    platform::print(std::string(80, '#'));
    rx.rxUnit = 150;
    didah::drawStatusLine();
    // 150 does not fit two columns and is printed as %150, two columns wider, so the first part
    // grows from 59 to 61 columns.
    EXPECT_EQ(row1().substr(0, 61),
              " L.U.RIC %150   NFIL  5  N   MEM INS   NMEM     0  F1 = HELP ");
    // Columns 60, 74 and 80 are not written; 61-73 and 75-79 stay in place.
    EXPECT_EQ(row1().substr(60, 13), std::string(13, ' '));
    EXPECT_EQ(row1().substr(73, 1), "#");
    EXPECT_EQ(row1().substr(74, 6), "RICEZ#");
}

TEST_F(StatusLine, ChangesNothingButTheScreenAndTheStationLine) {
    // A queue with unsent entries and an active file would show it if drawing consumed or reset
    // something.
    tx.txQueueIn = 17;
    tx.txQueueOut = 4;
    run.fileTxActive = 1;
    didah::drawStatusLine();
    EXPECT_EQ(tx.txQueueOut, 4);
    EXPECT_EQ(run.fileTxActive, 1);
}

TEST_F(StatusLine, UnitFieldsAloneLeaveTheRestOfTheLineAndTheCursor) {
    platform::locate(1, 1);
    platform::print(std::string(80, '#'));
    platform::locate(17, 33);
    tx.txQueueIn = 17;
    tx.txQueueOut = 4;
    rx.rxUnit = 8;
    rx.filterCount = 2;
    didah::drawUnitFields();
    // The two unit fields take 22 columns, and the 58 marks after them must survive.
    EXPECT_EQ(row1(), " L.U.RIC  8   NFIL  2 " + std::string(58, '#'));
    EXPECT_EQ(platform::cursorRow(), 17);
    EXPECT_EQ(platform::cursorCol(), 33);
    EXPECT_EQ(tx.txQueueOut, 4);
    EXPECT_EQ(platform::stationStatus().rxUnit, 8);
}

TEST_F(StatusLine, AUnitFieldTooWideRedrawsTheWholeLine) {
    platform::locate(1, 1);
    platform::print(std::string(80, '#'));
    rx.filterCount = 150;
    didah::drawUnitFields();
    // A field that is too wide shifts what follows it, so a partial draw would leave old text
    // behind. The row is kept here and compared with a full redraw.
    const std::string fields = row1();
    didah::drawStatusLine();
    EXPECT_EQ(fields, row1());
    EXPECT_EQ(fields.substr(0, 24), " L.U.RIC 20   NFIL %150 ");
}

TEST_F(StatusLine, ClearPromptAreaBlanksColumnsTwentyToSixtyOne) {
    platform::locate(1, 1);
    platform::print(std::string(80, '#'));
    didah::clearPromptArea();
    // 19 + 42 + 19 = 80, with both column 20 and column 61 inside the blanked part.
    EXPECT_EQ(row1(), std::string(19, '#') + std::string(42, ' ') + std::string(19, '#'));
}

}  // namespace
