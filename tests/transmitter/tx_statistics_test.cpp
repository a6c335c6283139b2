// The transmitter's counters on row 1 (Shift+F5 while transmitting) and their reset.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "platform/runtime.h"
#include "state/transmitter_state.h"
#include "support/test_support.h"
#include "transmitter/transmitter.h"

namespace {

using didah::tx;

// Checks how the transmit counters are printed on row 1 and how they are cleared. The counters are
// set directly in the shared state, and the cursor starts at row 15, column 7, which printing must
// preserve.
class TxStatistics : public testing::Test {
protected:
    void SetUp() override {
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Ega);
        platform::locate(15, 7);
    }
};

TEST_F(TxStatistics, OnRowOne) {
    didah::showTxStatistics();
    const std::string zeros = "N.CAR 0    N.PUNTI 0   N.LINEE  0   N.SPAZI  0   N.UNITA  0     ";
    EXPECT_EQ(zeros.size(), 64u);
    EXPECT_EQ(platform::screenRow(1).substr(0, 64), zeros);
    tx.txCharCount = 12;
    tx.txDotCount = -3;
    tx.txUnitCount = 1234;
    didah::showTxStatistics();
    // Fields are not of fixed width: 12 pushes the next label one column right, while the minus of
    // -3 takes the blank before the digit.
    EXPECT_EQ(platform::screenRow(1).substr(0, 29), "N.CAR 12    N.PUNTI-3   N.LIN");
    EXPECT_EQ(platform::cursorRow(), 15);
    EXPECT_EQ(platform::cursorCol(), 7);
}

TEST_F(TxStatistics, ClearZeroesEveryCounter) {
    tx.txCharCount = 3;
    tx.txDotCount = 4;
    tx.txDashCount = 5;
    tx.txSpaceCount = 6;
    tx.txUnitCount = 7;
    didah::clearTxStatistics();
    // The counters start positive, so any single one left uncleared would keep the sum above 0.
    EXPECT_EQ(tx.txCharCount + tx.txDotCount + tx.txDashCount + tx.txSpaceCount + tx.txUnitCount, 0);
}

}  // namespace
