// What start-up says of DIDAH.CFG on the station line and on standard error: read whole with its
// pacing count, or the defaults taken and why. A "30" written for "300" is told in every run.
#include <gtest/gtest.h>

#include <string>

#include "platform/station_status.h"
#include "startup/startup.h"
#include "support/test_support.h"

using testsupport::runDidah;
using testsupport::TempDir;

namespace {

const std::string nine = "1 '\r\n1 '\r\n1 '\r\n1 '\r\n0 '\r\nIK0TST '\r\nMARIO '\r\nROMA '\r\nno '\r\n";

struct Case {
    const char* what;
    std::string cfg;   // empty: no DIDAH.CFG
    std::string line;  // the station line's notice
};

const Case cases[] = {
    {"eleven values", "300 'pacing\r\n1 '\r\n" + nine, "DIDAH.CFG read: all 11 values, pacing count \"300\""},
    // The last character of a line is never part of a value: the count meant to be 300 is read
    // as 30, and the line shows it.
    {"the pacing count on its own", "300\r\n1 '\r\n" + nine, "DIDAH.CFG read: all 11 values, pacing count \"30\"",
},
    {"an empty pacing count", " \r\n1 '\r\n" + nine,
     "DIDAH.CFG read: all 11 values, pacing count empty, the tick is calibrated"},
    {"ten values", "300 '\r\n" + nine,
     "DIDAH.CFG has 10 values, not 11: defaults taken for values 2 to 11, pacing count \"300\""},
    {"no file", "", "DIDAH.CFG not found: defaults taken, the tick is calibrated"},
};

}  // namespace

TEST(StationNotices, DidahCfgReadOrTheDefaultsTakenOnTheStationLine) {
    for (const Case& c : cases) {
        TempDir dir;
        if (!c.cfg.empty()) dir.write("DIDAH.CFG", c.cfg);
        testsupport::freshMachine();
        platform::resetStationStatus();
        didah::readConfiguration();
        EXPECT_EQ(platform::stationStatus().lastNotice, c.line) << c.what;
    }
    platform::resetStationStatus();
}

TEST(StationNotices, AHeadlessRunSaysItOnStandardError) {
    for (const Case& c : cases) {
        TempDir dir;
        if (!c.cfg.empty()) dir.write("DIDAH.CFG", c.cfg);
        dir.write("run.script", "wait 100\n");
        std::string out;
        EXPECT_EQ(runDidah(dir.path(), "--display=none --virtual-time --script=run.script", &out), 0) << c.what;
        EXPECT_EQ(out, "didah: " + c.line + "\n") << c.what;
    }
}

// Start-up names the ports DIDAH.CFG uses and no other; --verbose names all four.
TEST(StationNotices, StartUpNamesOnlyThePortsDidahCfgUses) {
    TempDir dir;
    // COM2 and LPT1.
    dir.write("DIDAH.CFG", "300 '\r\n2 '\r\n1 '\r\n1 '\r\n1 '\r\n0 '\r\nn0call '\r\nx '\r\nx '\r\nno '\r\nx '\r\n");
    dir.write("run.script", "wait 100\n");
    const std::string devices = " --com1=" + dir.path() + "/ttyS8 --com2=" + dir.path() + "/ttyS9 --lpt1=" +
                                dir.path() + "/parport8 --lpt2=" + dir.path() + "/parport9";
    std::string out;
    ASSERT_EQ(runDidah(dir.path(), "--display=none --virtual-time --script=run.script" + devices, &out), 0) << out;
    EXPECT_EQ(out, "didah: DIDAH.CFG read: all 11 values, pacing count \"300\"\n"
                   "didah: COM2 (0x2F8) is not connected: " + dir.path() + "/ttyS9 does not exist\n"
                   "didah: LPT1 (0x378) is not connected: " + dir.path() +
                   "/parport8 does not exist (is the ppdev module loaded? modprobe ppdev)\n");
    ASSERT_EQ(runDidah(dir.path(), "--verbose --display=none --virtual-time --script=run.script" + devices, &out), 0)
        << out;
    for (const char* port : {"COM1 (0x3F8)", "COM2 (0x2F8)", "LPT1 (0x378)", "LPT2 (0x3BC)"})
        EXPECT_NE(out.find(std::string("didah: ") + port + " is not connected"), std::string::npos) << out;
}
