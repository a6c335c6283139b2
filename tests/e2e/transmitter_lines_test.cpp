// Predefined and memorised lines, text files, "@" typed mid-text and F5, as a user meets them.
#include <gtest/gtest.h>

#include <string>

#include "transmitter/station_run.h"

using txtest::Level;
using txtest::StationRun;

namespace {

// Key-down marks of the run on parallel pin 2.
std::vector<int64_t> keyDowns(const StationRun& station) {
    return txtest::timesOf(txtest::levels(station.writes, "LPT", 0x01), 0);
}

// Times push-to-talk went on and off (parallel pin 3), after the off of start-up's first write.
std::vector<Level> ptt(const StationRun& station) {
    std::vector<Level> p = txtest::levels(station.writes, "LPT", 0x02);
    if (!p.empty() && p.front().value == 0) p.erase(p.begin());
    return p;
}

int64_t scriptMs(int ms) { return int64_t{ms} * 1000; }

}  // namespace

TEST(TransmitterLines, F8AndADigitSendsThePredefinedLineWhichEndsTheTransmission) {
    StationRun station;
    // At 1200 ms: transmit, F8 and 1 together.
    station.run(txtest::startInMode('1') + "key F6\nkey F8 1\nwait 90000\n");
    EXPECT_EQ(station.keyedEcho(), " CQ CQ c CQ DE IK1ABC IK1ABC K@█");
    EXPECT_EQ(station.row(1).substr(74), "RICEZ");
    const auto p = ptt(station);
    ASSERT_EQ(p.size(), 2u);
    // The digit came with the key, so nothing waits for the second: the first mark follows the
    // leading blank (9 units) and the lead-in of C at once.
    const auto downs = keyDowns(station);
    ASSERT_FALSE(downs.empty());
    const int64_t firstMark = downs.front() - scriptMs(1200);
    EXPECT_GE(firstMark, txtest::unitsUs(10, 20, 1) + 225);
    EXPECT_LT(firstMark, txtest::unitsUs(10, 20, 1) + 225 + txtest::kCountingPassUs);
}

TEST(TransmitterLines, F8WithoutADigitSendsTheMemorisedLineAfterOneSecond) {
    StationRun station;
    station.run(txtest::startInMode('1') +
                "key F7\ntype test\nkey Enter\nwait 100\nkey F6\nkey F8\nwait 5000\nkey F6\nwait 100\n");
    // The memorised line and its blank; without "@" the operator ends the transmission.
    EXPECT_EQ(station.keyedEcho(), "TEST █");
    EXPECT_EQ(station.row(12), "TEST");
    const auto downs = keyDowns(station);
    ASSERT_FALSE(downs.empty());
    // F8 at 1300 ms; the line is queued once the second has passed, then its lead-in.
    const int64_t firstMark = downs.front() - scriptMs(1300);
    EXPECT_GE(firstMark, 1'000'000 + txtest::unitsUs(1, 20));
    EXPECT_LT(firstMark, 1'000'000 + txtest::unitsUs(1, 20) + 10'000);
    // The F7 prompt stays on rows 1 and 2 until the status line is redrawn (the F6 switch
    // redraws row 1 only).
    EXPECT_EQ(station.row(2), "? test");
}

TEST(TransmitterLines, F8WhileReceivingPreparesTheLineForTheNextTransmission) {
    StationRun station;
    station.run(txtest::startInMode('1') + "key F8 4\nwait 2000\nkey F6\nwait 15000\nkey F6\nwait 100\n");
    EXPECT_EQ(station.keyedEcho(), "IK1ABC █");
    const auto downs = keyDowns(station);
    ASSERT_FALSE(downs.empty());
    EXPECT_GT(downs.front(), scriptMs(3200));
}

TEST(TransmitterLines, AFileIsSentToItsEndAndTheProgramReturnsToReceiving) {
    StationRun station;
    station.dir.write("msg.txt", "CQ de\r\nIK1ABC");
    station.run(txtest::startInMode('1') +
                "key Shift+F7\ntype MSG.TXT\nkey Enter\nwait 100\nkey F6\nkey Shift+F8\nwait 30000\n");
    EXPECT_EQ(station.keyedEcho(), "CQ DEIK1ABC█");
    EXPECT_EQ(station.row(12), "CQ DE");
    EXPECT_EQ(station.row(13), "IK1ABC");
    EXPECT_EQ(station.row(1).substr(74), "RICEZ");
    const auto p = ptt(station);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].value, 0x02);
    EXPECT_EQ(p[1].value, 0);
    // PTT goes off once C's tail has been keyed.
    const auto ups = txtest::timesOf(txtest::levels(station.writes, "LPT", 0x01), 1);
    ASSERT_FALSE(ups.empty());
    EXPECT_EQ(p[1].us - ups.back(), txtest::unitsUs(3, 20) + txtest::kShortPassUs - 225);
}

TEST(TransmitterLines, AMissingFileIsReportedAndNothingIsSent) {
    StationRun station;
    station.run(txtest::startInMode('1') + "key Shift+F7\nkey Enter\nwait 100\nkey F6\nkey Shift+F8\nwait 3000\n");
    EXPECT_EQ(station.row(12), "ERRORE FILE INESISTENTE");
    EXPECT_TRUE(keyDowns(station).empty());
    EXPECT_EQ(station.row(1).substr(74), "TRASM");
}

TEST(TransmitterLines, AnAtTypedMidTextReturnsToReceivingWhenItIsReached) {
    StationRun station;
    station.run(txtest::startInMode('1') + "key F6\ntype ab@cd\nwait 5000\n");
    // All five were echoed as typed; A and B were keyed, then the switch dropped C and D.
    EXPECT_EQ(station.row(12), "AB@CD");
    EXPECT_EQ(station.keyedEcho(), "AB@█");
    EXPECT_EQ(keyDowns(station).size(), 2u + 4u);
    EXPECT_EQ(station.row(1).substr(74), "RICEZ");
    EXPECT_EQ(ptt(station).size(), 2u);
}

TEST(TransmitterLines, F5DropsTheWaitingCharactersAndFinishesTheOneBeingKeyed) {
    StationRun station;
    station.run(txtest::startInMode('1') + "key F6\ntype paris\nwait 300\nkey F5\nwait 3000\nkey F6\nwait 100\n");
    EXPECT_EQ(station.row(12), "PARIS");
    EXPECT_EQ(station.keyedEcho(), "P█");
    // P is .--. : four marks, all of them complete.
    const auto runs = txtest::keyedRuns(txtest::levels(station.writes, "LPT", 0x01), 0);
    const std::vector<int64_t> p = {txtest::unitsUs(1, 20), -txtest::unitsUs(1, 20), txtest::unitsUs(3, 20),
                                    -txtest::unitsUs(1, 20), txtest::unitsUs(3, 20), -txtest::unitsUs(1, 20),
                                    txtest::unitsUs(1, 20)};
    EXPECT_EQ(runs, p);
}

TEST(TransmitterLines, TheNextTransmissionAfterAnAtBeginsWithItsSixSilentUnits) {
    StationRun station;
    station.run(txtest::startInMode('1') + "key F6\ntype e@\nwait 2000\nkey F6\ntype e@\nwait 2000\n");
    const auto p = ptt(station);
    const auto downs = keyDowns(station);
    ASSERT_EQ(p.size(), 4u);
    ASSERT_EQ(downs.size(), 2u);
    // The transmission keys the "@" left over, 6 units, then E's lead-in. The keyer starts at
    // the end of the receive tick in which F6 came.
    const int64_t second = downs[1] - p[2].us;
    EXPECT_GE(second, txtest::unitsUs(7, 20, 1) + 225);
    EXPECT_LT(second, txtest::unitsUs(7, 20, 1) + 225 + txtest::kCountingPassUs);
}
