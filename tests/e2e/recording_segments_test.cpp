// The vertical-segment display of mode 8 on the EGA screen, as a screenshot shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording/recording_e2e.h"

using namespace recordingtest;

namespace {

std::vector<int> litColumn(const Picture& p, int x, int y0, int y1) {
    std::vector<int> lit;
    for (int y = y0; y <= y1; ++y)
        if (p.lit(x, y)) lit.push_back(y);
    return lit;
}

std::vector<int> span(int from, int to, int leftOut = -1) {
    std::vector<int> v;
    for (int y = from; y <= to; ++y)
        if (y != leftOut) v.push_back(y);
    return v;
}

const std::string kSegments = "key Space\nkey 8\nwait 500\ntype SEG\nkey Enter\nkey n\nkey S\nkey x\n";

}  // namespace

TEST(RecordingSegments, GapsAtTheDashLimitAndTheCharacterEnd) {
    testsupport::TempDir dir;
    // A dash of 60 ticks, a space of 60, a dot of 30: one pixel for two ticks, baseline 160.
    dir.write("SEG.CWE", " 60 -60  30 -100 ");
    const RunResult r = runScript(dir, kSegments + "wait 3000\nscreenshot seg.png\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const Picture p = readPng(dir.path() + "/seg.png");
    ASSERT_EQ(p.height, 350);
    // dashLimitHalf is 20: the mark leaves out y 140; charEndHalf is 20: the space y 180.
    EXPECT_EQ(litColumn(p, 4, 100, 200), span(130, 160, 140));
    EXPECT_EQ(litColumn(p, 8, 100, 200), span(160, 189, 180));
    EXPECT_EQ(litColumn(p, 12, 100, 200), span(145, 160));
    EXPECT_EQ(litColumn(p, 6, 100, 200), std::vector<int>{});
}

TEST(RecordingSegments, AFullScreenWaitsForAKeyThenStartsClean) {
    testsupport::TempDir dir;
    std::string values;
    for (int i = 0; i < 200; ++i) values += i % 2 == 0 ? " 1 " : "-1 ";
    dir.write("SEG.CWE", values);
    // 160 segments of two ticks each take 1.6 s.
    const RunResult r = runScript(dir, kSegments + "wait 3000\nscreenshot full.png\nsnapshot full.snap\n"
                                                   "key k\nwait 20\nscreenshot clean.png\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const Picture full = readPng(dir.path() + "/full.png");
    ASSERT_EQ(full.height, 350);
    EXPECT_TRUE(full.lit(636, 160));
    EXPECT_EQ(findRow(dir.read("full.snap"), "FINE LETTURA"), 0);

    const Picture clean = readPng(dir.path() + "/clean.png");
    // The old segments are gone, the ruler (y 15) and the status line are back, and the next
    // segments start again at the left.
    EXPECT_FALSE(clean.lit(636, 160));
    EXPECT_TRUE(clean.lit(0, 15));
    EXPECT_FALSE(clean.lit(20, 15));
    EXPECT_TRUE(clean.lit(4, 160));
    EXPECT_EQ(snapshotRow(r.snapshot, 1).substr(0, 12), " L.U.RIC 20 ");
    EXPECT_EQ(snapshotHead(r.snapshot), "mode EGA cursor 20 1");
}
