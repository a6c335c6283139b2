// What a status-line redraw does to a transmission.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/runtime.h"
#include "state/program_state.h"
#include "state/transmitter_state.h"
#include "support/test_support.h"
#include "transmitter/transmitter.h"

namespace {

using didah::run;
using didah::tx;

// Checks that redrawing the status line ends a transmission in progress yet leaves the text cursor
// alone. Both tests start on a fresh machine in EGA mode, with the cursor at row 17, column 33 so
// that a move would show.
class RedrawStatusLine : public testing::Test {
protected:
    void SetUp() override {
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Ega);
        platform::locate(17, 33);
    }
};

TEST_F(RedrawStatusLine, DropsWaitingCharactersAndEndsAFileTransmission) {
    // In at 17 and out at 4 leave 13 codes waiting; the queue is empty once out equals in, hence
    // the 17 expected below.
    tx.txQueueIn = 17;
    tx.txQueueOut = 4;
    run.fileTxActive = 1;
    testsupport::TempDir dir;
    dir.write("MSG.TXT", "abc");
    tx.txFile = std::shared_ptr<platform::InputFile>(platform::openInput("MSG.TXT"));
    didah::redrawStatusLine();
    EXPECT_EQ(tx.txQueueOut, 17);
    EXPECT_EQ(run.fileTxActive, 0);
    EXPECT_EQ(tx.txFile, nullptr);
}

TEST_F(RedrawStatusLine, DrawsRowOneAndKeepsTheCursor) {
    didah::redrawStatusLine();
    EXPECT_EQ(platform::screenRow(1).substr(0, 12), " L.U.RIC 20 ");
    EXPECT_EQ(platform::cursorRow(), 17);
    EXPECT_EQ(platform::cursorCol(), 33);
}

}  // namespace
