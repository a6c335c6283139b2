// Ctrl+Alt+F9 on the CGA screen: the dump holds the screen's pixels bit for bit.
#include <gtest/gtest.h>

#include <string>

#include "recording/recording_e2e.h"

using namespace recordingtest;

namespace {

// The dump the screen of the picture gives: 25 bands of 8 rows, a byte per column, bit 7 on top,
// and 26 written as 27.
std::string dumpOfPicture(const Picture& p) {
    std::string bytes;
    for (int band = 0; band < 25; ++band) {
        for (int x = 0; x < 640; ++x) {
            int value = 0;
            for (int k = 0; k < 8; ++k)
                if (p.lit(x, 8 * band + k)) value |= 0x80 >> k;
            bytes.push_back(static_cast<char>(value == 26 ? 27 : value));
        }
    }
    return bytes;
}

int litBytes(const std::string& bytes) {
    int n = 0;
    for (const char b : bytes) n += b != 0;
    return n;
}

}  // namespace

TEST(RecordingDump, TheDumpMatchesAScreenshotOfTheSameMoment) {
    testsupport::TempDir dir;
    dir.write("signal.cwe", didah::elementsText(morseSignal("CQ CQ")));
    // The screenshot and the key are carried out at the same moment; no tick runs between them.
    const RunResult r = runScript(dir,
                                  "key Space\nkey 1\nwait 4000\nscreenshot screen.png\nkey Ctrl+Alt+F9\n"
                                  "wait 100\n",
                                  "--video=cga --signal=signal.cwe");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(snapshotHead(r.snapshot).substr(0, 8), "mode CGA");
    const Picture picture = readPng(dir.path() + "/screen.png");
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 200);

    const std::string dump = dir.read("DIDAH1.FIG");
    ASSERT_EQ(dump.size(), 16000u);
    EXPECT_EQ(dump, dumpOfPicture(picture));
    // Status line, ruler, trace and text: plenty of lit pixels.
    EXPECT_GT(litBytes(dump), 200);
    // The dump changed nothing on the screen.
    EXPECT_EQ(snapshotRow(r.snapshot, 1).substr(0, 12), " L.U.RIC 20 ");
}

TEST(RecordingDump, DumpsAreNumberedAndTheTenthGetsTwoDigits) {
    testsupport::TempDir dir;
    dir.write("DIDAH1.FIG", "from an earlier run");
    std::string script = "key Space\nkey 5\nwait 1000\n";
    for (int i = 0; i < 10; ++i) script += "key Ctrl+Alt+F9\nwait 50\n";
    const RunResult r = runScript(dir, script, "--video=cga");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* name : {"DIDAH1.FIG", "DIDAH2.FIG", "DIDAH5.FIG", "DIDAH9.FIG", "DIDAH10.FIG"})
        EXPECT_EQ(dir.read(name).size(), 16000u) << name;
    // The receive unit is left alone.
    EXPECT_EQ(snapshotRow(r.snapshot, 1).substr(0, 12), " L.U.RIC 20 ");
}

TEST(RecordingDump, NothingOnTheEgaScreen) {
    testsupport::TempDir dir;
    const RunResult r = runScript(dir, "key Space\nkey 5\nwait 1000\nkey Ctrl+Alt+F9\nwait 100\n",
                                  "--video=ega");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(dir.read("DIDAH1.FIG").empty());
    EXPECT_EQ(snapshotRow(r.snapshot, 1).substr(0, 12), " L.U.RIC 20 ");
}
