// Element histograms: the peak finder, the bars and figures of Shift+F5, Shift+F4.
#include "receiver/histograms.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/machine.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "support/test_support.h"

namespace {

using didah::rx;
using Histogram = std::array<int16_t, 501>;

Histogram histogram(const std::map<int, int>& cells) {
    Histogram h{};
    for (auto [length, count] : cells) h[static_cast<size_t>(length)] = static_cast<int16_t>(count);
    return h;
}

struct PeakCase {
    const char* name;
    std::map<int, int> cells;
    int16_t p1Pos, p1Count, p1Ratio, p2Pos, p2Count, p2Ratio;
};

class FindPeaks : public testing::TestWithParam<PeakCase> {
protected:
    void SetUp() override {
        didah::resetProgramState();
        rx.peak1Pos = 77;  // left from an earlier search
        rx.peak2Pos = 66;
    }
};

TEST_P(FindPeaks, PositionsCountsAndRatios) {
    const PeakCase& c = GetParam();
    didah::findPeaks(histogram(c.cells), 100);
    EXPECT_EQ(rx.peak1Pos, c.p1Pos);
    EXPECT_EQ(rx.peak1Count, c.p1Count);
    EXPECT_EQ(rx.peak1Ratio, c.p1Ratio);
    EXPECT_EQ(rx.peak2Pos, c.p2Pos);
    EXPECT_EQ(rx.peak2Count, c.p2Count);
    EXPECT_EQ(rx.peak2Ratio, c.p2Ratio);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindPeaks,
    testing::Values(
        // Edges 7..12 and 27..31.
        PeakCase{"dotsAndDashes", {{9, 12}, {10, 10}, {28, 5}, {29, 9}}, 9, 12, 2, 29, 9, 1},
        // Nothing outside the window of the first peak: the second keeps its old place.
        PeakCase{"oneCluster", {{10, 3}, {12, 4}}, 12, 4, 0, 66, 0, 0},
        PeakCase{"empty", {}, 77, 0, 0, 66, 0, 0},
        // The first of equal cells wins; a second peak just outside the window.
        PeakCase{"ties", {{20, 8}, {40, 8}, {26, 1}}, 20, 8, 1, 40, 8, 1},
        // A peak at 0 starts its right edge at 1; a run to 0 ends its left edge at -1.
        PeakCase{"atZero", {{0, 8}, {1, 8}, {2, 8}, {50, 4}}, 0, 8, 1, 50, 4, 0},
        // Cells past the searched range are not seen; a run to the end stops at N + 1.
        PeakCase{"atTheEnd", {{99, 6}, {100, 6}, {101, 50}, {30, 2}}, 99, 6, 1, 30, 2, 0}),
    [](const testing::TestParamInfo<PeakCase>& info) { return std::string(info.param.name); });

class Histograms : public testing::Test {
protected:
    void SetUp() override {
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Ega);
        didah::run.histogramBaseline = 88;
        platform::locate(15, 7);
    }
    int barHeight(int x, int direction) const {
        int h = 0;
        while (h < 60 && platform::point(x, 88 + direction * (h + 1)) != 0) ++h;
        return h;
    }
};

TEST_F(Histograms, BarsAxisTicksAndFigures) {
    rx.markHistogram = histogram({{9, 12}, {10, 10}, {28, 5}, {29, 9}, {150, 50}});
    rx.spaceHistogram = histogram({{8, 11}, {25, 7}, {26, 2}});
    didah::showHistograms();
    EXPECT_EQ(platform::screenRow(8).substr(54, 22), "  LP  9  2   LL 29  1 ");
    EXPECT_EQ(platform::screenRow(9).substr(54, 22), "  SE  8  2   SC 25  1 ");
    EXPECT_EQ(platform::cursorRow(), 15);
    EXPECT_EQ(platform::cursorCol(), 7);
    EXPECT_EQ(barHeight(18, -1), 12);
    EXPECT_EQ(barHeight(56, -1), 5);
    EXPECT_EQ(barHeight(300, -1), 35);  // 50 marks of 150 ticks, cut at 35
    EXPECT_EQ(barHeight(16, 1), 11);
    EXPECT_EQ(barHeight(52, 1), 2);
    EXPECT_EQ(barHeight(54, 1), 0);
    EXPECT_NE(platform::point(400, 88), 0);  // the axis
    EXPECT_EQ(platform::point(401, 88), 0);
    EXPECT_NE(platform::point(380, 86), 0);  // ticks every 20 pixels
    EXPECT_NE(platform::point(380, 110), 0);
    EXPECT_EQ(platform::point(380, 105), 0);
}

TEST_F(Histograms, ShorterPeakIsAlwaysTheDotLength) {
    rx.markHistogram = histogram({{60, 20}, {20, 10}});
    rx.spaceHistogram = histogram({{20, 9}});
    didah::showHistograms();
    EXPECT_EQ(platform::screenRow(8).substr(54, 22), "  LP 20  2   LL 60  4 ");
    // A gap histogram with one peak: the second position is kept from the mark search (20,
    // inside this search's window), with count and ratio 0.
    EXPECT_EQ(platform::screenRow(9).substr(54, 22), "  SE 20  0   SC 20  1 ");
}

TEST_F(Histograms, PeakAtOneHundredOverflowsItsField) {
    rx.markHistogram = histogram({{100, 4}, {30, 9}});
    didah::showHistograms();
    EXPECT_EQ(platform::screenRow(8).substr(54, 24), "  LP 30  1   LL %100  1 ");
}

TEST_F(Histograms, ClearErasesBinsUpToTwoHundredOnly) {
    rx.markHistogram = histogram({{10, 40}, {200, 3}, {300, 7}});
    rx.spaceHistogram = histogram({{15, 5}, {201, 4}});
    didah::showHistograms();
    ASSERT_EQ(barHeight(20, -1), 35);
    didah::clearHistograms();
    EXPECT_EQ(rx.markHistogram[10], 0);
    EXPECT_EQ(rx.markHistogram[200], 0);
    EXPECT_EQ(rx.markHistogram[300], 7);
    EXPECT_EQ(rx.spaceHistogram[15], 0);
    EXPECT_EQ(rx.spaceHistogram[201], 4);
    EXPECT_EQ(barHeight(20, -1), 0);
    EXPECT_EQ(barHeight(30, 1), 0);
}

}  // namespace
