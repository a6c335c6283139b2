// The example DIDAH.CFG and DIDAH.BCN shipped with the program: they work as they stand and give
// the values their comments and the README name.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/runtime.h"
#include "state/program_state.h"
#include "startup/startup.h"
#include "support/test_support.h"
#include "transmitter/station_run.h"

namespace {

std::string example(const std::string& name) {
    std::ifstream in(std::string(DIDAH_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The example with value 10 switched on, the one edit the README asks for to use the beacon.
std::string exampleConfigWithBeacon() {
    std::string text = example("DIDAH.CFG");
    const size_t at = text.find("\noff ");
    EXPECT_NE(at, std::string::npos);
    return text.replace(at + 1, 3, "beacon");
}

}  // namespace

TEST(ExampleConfig, GivesTheValuesItsCommentsName) {
    testsupport::freshMachine();
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", example("DIDAH.CFG"));
    didah::readConfiguration();
    EXPECT_EQ(platform::screenRow(1).substr(0, 22), "TUTTI I DATI PRESENTI ");
    EXPECT_EQ(didah::cfg.delayCount, 300);
    EXPECT_EQ(didah::ports.comBase, 0x3F8);
    EXPECT_EQ(didah::ports.lptBase, 0x378);
    EXPECT_EQ(didah::cfg.sidetoneOff, 0);
    EXPECT_EQ(didah::cfg.configValue[5], "1");
    EXPECT_EQ(didah::cfg.toneKeying, 0);
    EXPECT_EQ(didah::cfg.callSign, "n0call");
    EXPECT_EQ(didah::cfg.opName, "mario");
    EXPECT_EQ(didah::cfg.qth, "san remo");
    EXPECT_EQ(didah::cfg.configValue[10], "off");
    EXPECT_EQ(didah::cfg.responderLength, 3);
    EXPECT_EQ(didah::cfg.responderChars[0] + didah::cfg.responderChars[1] + didah::cfg.responderChars[2], "QRZ");
}

TEST(ExampleConfig, StationKeysItsCallAtTwelveWpmAndShowsItsLines) {
    txtest::StationRun station;
    station.dir.write("DIDAH.CFG", example("DIDAH.CFG"));
    // No calibration screen: the title leads straight to the mode page. F8 4 keys the call sign;
    // then the help's third page lists the predefined lines.
    station.run(txtest::startInMode('1') + "key F6\nkey F8 4\nwait 10000\nkey F6\nwait 100\n" +
                "snapshot sent.snap\nkey F1\nwait 100\nkey x\nwait 100\nkey x\nwait 100\n");
    EXPECT_NE(station.dir.read("sent.snap").find("\n                                       N0CALL █"), std::string::npos);
    // N is dash, dot: 3, 1 and 1 units of 20 ticks of 5 ms (12 WPM).
    const auto runs = txtest::keyedRuns(txtest::levels(station.writes, "LPT", 0x01), 0);
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs[0], txtest::unitsUs(3, 20));
    EXPECT_EQ(runs[1], -txtest::unitsUs(1, 20));
    EXPECT_EQ(runs[2], txtest::unitsUs(1, 20));
    EXPECT_EQ(station.row(8), "   1      cq cq C cq de n0call n0call k@");
    EXPECT_EQ(station.row(9), "   2     = name is mario  mario  =");
    EXPECT_EQ(station.row(10), "   3     = qth is san remo  san remo  =");
    EXPECT_EQ(station.row(11), "   4     n0call");
}

TEST(ExampleBeacon, GivesItsPeriodAndMessagesAndSendsTheFirstAfterFiveMinutes) {
    txtest::StationRun station;
    station.dir.write("DIDAH.CFG", exampleConfigWithBeacon());
    station.dir.write("DIDAH.BCN", example("DIDAH.BCN"));
    // Mode 1 on an unconnected port is a quiet channel; responder off, beacon type 3 (CW).
    station.run("wait 100\nkey Space\nwait 100\nkey 1\nwait 100\nkey n\nwait 100\ntype 3\nkey Enter\n"
                "wait 100\nsnapshot page.snap\nkey Space\nwait 360000\n",
                "--start-time=12:00:00");
    const std::string page = station.dir.read("page.snap");
    EXPECT_NE(page.find("mumero righe messaggi lette  3 "), std::string::npos) << page;
    EXPECT_NE(page.find("periodicita' beacon minuti  5 "), std::string::npos) << page;
    EXPECT_NE(page.find("\nvvv vvv de n0call n0call beacon k "), std::string::npos) << page;
    EXPECT_NE(page.find("\nn0call qth san remo "), std::string::npos) << page;
    EXPECT_NE(page.find("\nn0call pse qsl via bureau "), std::string::npos) << page;
    EXPECT_EQ(station.row(12), " 12:05:00 VVV VVV DE N0CALL N0CALL BEACON K@");
    EXPECT_EQ(station.row(1).substr(74), "RICEZ");
}
