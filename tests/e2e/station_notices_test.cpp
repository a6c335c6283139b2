// What a headless run says on standard error about DIDAH.CFG, as the station line says it: read
// whole with its pacing count, or the defaults taken and why.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

using testsupport::runDidah;
using testsupport::TempDir;

TEST(StationNotices, DidahCfgReadOrTheDefaultsTaken) {
    const std::string nine = "1 '\r\n1 '\r\n1 '\r\n1 '\r\n0 '\r\nIK0TST '\r\nMARIO '\r\nROMA '\r\nno '\r\n";
    struct Case {
        const char* what;
        std::string cfg;  // empty: no DIDAH.CFG
        std::string said;
    };
    const Case cases[] = {
        {"eleven values", "300 'pacing\r\n1 '\r\n" + nine, "didah: DIDAH.CFG read: all 11 values, pacing count \"300\"\n"},
        // The last character of a line is never part of a value: the count the operator meant
        // to be 300 is read as 30, and the notice shows it.
        {"the pacing count on its own", "300\r\n1 '\r\n" + nine, "didah: DIDAH.CFG read: all 11 values, pacing count \"30\"\n"},
        {"ten values", "300 '\r\n" + nine,
         "didah: DIDAH.CFG has 10 values, not 11: defaults taken for values 2 to 11, pacing count \"300\"\n"},
        {"an empty pacing count", " \r\n1 '\r\n" + nine,
         "didah: DIDAH.CFG read: all 11 values, pacing count empty, the tick is calibrated\n"},
        {"no file", "", "didah: DIDAH.CFG not found: defaults taken, the tick is calibrated\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (!c.cfg.empty()) dir.write("DIDAH.CFG", c.cfg);
        dir.write("run.script", "wait 100\n");
        std::string out;
        EXPECT_EQ(runDidah(dir.path(), "--display=none --virtual-time --script=run.script", &out), 0) << c.what;
        EXPECT_EQ(out, c.said) << c.what;
    }
}
