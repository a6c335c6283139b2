// What start-up says of DIDAH.CFG on the station line: read whole with its pacing count, or the
// defaults taken and why. A run without a station line prints nothing of it: the PC's screen
// has said it in its own words.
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

TEST(StationNotices, AHeadlessRunSaysNothingOfIt) {
    for (const Case& c : cases) {
        TempDir dir;
        if (!c.cfg.empty()) dir.write("DIDAH.CFG", c.cfg);
        dir.write("run.script", "wait 100\n");
        std::string out;
        EXPECT_EQ(runDidah(dir.path(), "--display=none --virtual-time --script=run.script", &out), 0) << c.what;
        EXPECT_EQ(out, "") << c.what;
    }
}
