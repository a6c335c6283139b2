// What the program tells the station line: the units in use with the tick they are counted in,
// and receiving or transmitting, at every change the operator can make.
#include <gtest/gtest.h>

#include <string>

#include "controls/function_keys.h"
#include "platform/runtime.h"
#include "platform/station_status.h"
#include "receiver/receive_step.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "support/test_support.h"
#include "transmitter/transmitter.h"
#include "state/transmitter_state.h"

namespace {

using didah::cfg;
using didah::rx;
using didah::tx;

class StationReport : public testing::Test {
protected:
    void SetUp() override {
        testsupport::freshMachine();
        platform::resetStationStatus();
        platform::setScreenMode(platform::ScreenMode::Ega);
        cfg.delayCount = 300;
        rx.rxUnit = 20;
        didah::recomputeReceiveThresholds();
        platform::locate(14, 1);
    }
    void TearDown() override { platform::resetStationStatus(); }
    static void typeLine(const std::string& text) {
        for (char c : text) platform::pressKey({platform::KeyName::Char, static_cast<uint8_t>(c), 0});
        platform::pressKey({platform::KeyName::Enter, 0, 0});
    }
};

TEST_F(StationReport, UnitsAndTickFollowEveryChange) {
    platform::StationStatus s = platform::stationStatus();
    EXPECT_EQ(s.rxUnit, 20);
    EXPECT_EQ(s.txUnit, 20);
    EXPECT_EQ(s.tickNs, 5'000'000);
    EXPECT_FALSE(s.transmitting);

    didah::onF10();
    s = platform::stationStatus();
    EXPECT_EQ(s.rxUnit, 21);
    EXPECT_EQ(s.txUnit, 21);

    // The transmit entry redraws no status line; the weighted rhythm goes as a negative unit.
    didah::toggleRxTx();
    EXPECT_TRUE(platform::stationStatus().transmitting);
    typeLine("-30");
    didah::enterTransmitUnit();
    s = platform::stationStatus();
    EXPECT_EQ(s.rxUnit, 21);
    EXPECT_EQ(s.txUnit, -30);
    typeLine("15");
    didah::enterTransmitUnit();
    EXPECT_EQ(platform::stationStatus().txUnit, 15);

    didah::toggleRxTx();
    s = platform::stationStatus();
    EXPECT_FALSE(s.transmitting);
    // Another pacing count gives the units another length.
    cfg.delayCount = 100;
    didah::onF9();
    s = platform::stationStatus();
    EXPECT_EQ(s.rxUnit, 20);
    EXPECT_EQ(s.tickNs, 2'000'000);
}

}  // namespace
