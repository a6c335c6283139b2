/*
 * Draws how often each mark and space length was received, as bars above and below one baseline,
 * and prints the two main peaks of each with a measure of their sharpness. The receiver core fills
 * the counters in rx; clearing zeroes the ones whose bars it erases. One set of peak fields in rx
 * serves both histograms, so a search's result has to be printed before the next search overwrites
 * it.
 */
#include "receiver/histograms.h"

#include <algorithm>

#include "pc/saved_cursor.h"
#include "platform/machine.h"
#include "state/receiver_state.h"
#include "state/program_state.h"

namespace didah {

namespace {

// Bars are cut at this many pixels: a count of 50 is drawn 35 high. Clearing relies on no bar
// being taller.
constexpr int kBarLimit = 35;

int cell(const std::array<int16_t, 501>& histogram, int i) {
    return histogram[static_cast<size_t>(i)];
}

// Width of the peak at p: the run of neighbouring pairs whose mean stays above a quarter of the
// peak's count. The result is the count per cell of that width.
int16_t peakRatio(const std::array<int16_t, 501>& histogram, int highestIndex, int p, int count) {
    // With counts 8, 20, 8 in cells 9 to 11 and zeros around them, the threshold is 5. The pair
    // means are 14, 14 and 4 going each way, so right stops at 12 and left at 8, and the result is
    // 20 / 5 = 4.
    const int threshold = count / 4;
    int right = p == 0 ? 1 : p;
    while (right <= highestIndex &&
           (cell(histogram, right) + cell(histogram, right - 1)) / 2 > threshold) {
        ++right;
    }
    int left = p;
    while (left >= 0 && (cell(histogram, left) + cell(histogram, left + 1)) / 2 > threshold) {
        --left;
    }
    return static_cast<int16_t>(count / (right - left + 1));
}

// "  LP " / "  LL " (or SE / SC): the shorter peak first.
void printPeaks(const char* shorterLabel, const char* longerLabel) {
    const bool secondLonger = rx.peak2Pos > rx.peak1Pos;
    const int shortPos = secondLonger ? rx.peak1Pos : rx.peak2Pos;
    const int shortRatio = secondLonger ? rx.peak1Ratio : rx.peak2Ratio;
    const int longPos = secondLonger ? rx.peak2Pos : rx.peak1Pos;
    const int longRatio = secondLonger ? rx.peak2Ratio : rx.peak1Ratio;
    platform::print(shorterLabel);
    platform::printUsing("## ## ", {shortPos, shortRatio});
    platform::print(longerLabel);
    platform::printUsing("## ## ", {longPos, longRatio});
}

}  // namespace

void findPeaks(const std::array<int16_t, 501>& histogram, int highestIndex) {
    // 499 is the highest position at which peakRatio's read of cell left + 1 stays inside the 501
    // cells.
    highestIndex = std::clamp(highestIndex, 0, 499);
    rx.peak1Count = 0;
    for (int i = 0; i <= highestIndex; ++i) {
        // Strictly greater, so of equal counts the shortest length wins, and with no counts at all
        // the old position stays.
        if (cell(histogram, i) > rx.peak1Count) {
            rx.peak1Count = histogram[static_cast<size_t>(i)];
            rx.peak1Pos = static_cast<int16_t>(i);
        }
    }
    rx.peak2Count = 0;
    for (int i = 0; i <= highestIndex; ++i) {
        // Skipping five cells on either side keeps the slopes of the first peak from passing as
        // the second: with that peak at 10, cells 5 to 15 are out.
        if (i >= rx.peak1Pos - 5 && i <= rx.peak1Pos + 5) continue;
        if (cell(histogram, i) > rx.peak2Count) {
            rx.peak2Count = histogram[static_cast<size_t>(i)];
            rx.peak2Pos = static_cast<int16_t>(i);
        }
    }
    // A position kept from an earlier search may lie outside this one's range.
    const int p1 = std::clamp<int>(rx.peak1Pos, 0, highestIndex);
    const int p2 = std::clamp<int>(rx.peak2Pos, 0, highestIndex);
    rx.peak1Ratio = peakRatio(histogram, highestIndex, p1, rx.peak1Count);
    rx.peak2Ratio = peakRatio(histogram, highestIndex, p2, rx.peak2Count);
}

void showHistograms() {
    const int y = run.histogramBaseline;
    platform::drawLine(0, y, 400, y);
    for (int x = 0; x <= 400; x += 20) {
        platform::drawLine(x, y - 2, x, y + 2);
        platform::drawLine(x, y + 20, x, y + 22);
    }
    for (int d = 0; d <= 200; ++d) {
        // Two pixels per tick of length, so 200 ticks fill the 400-pixel axis; longer lengths are
        // counted but not drawn.
        const int x = 2 * d;
        const int marks = rx.markHistogram[static_cast<size_t>(d)];
        const int spaces = rx.spaceHistogram[static_cast<size_t>(d)];
        if (marks > 0) platform::drawLine(x, y, x, y - std::min(marks, kBarLimit));
        if (spaces > 0) platform::drawLine(x, y, x, y + std::min(spaces, kBarLimit));
    }
    const SavedCursor saved;
    platform::locate(8, 55);
    findPeaks(rx.markHistogram, 100);
    printPeaks("  LP ", "  LL ");
    platform::locate(9, 55);
    findPeaks(rx.spaceHistogram, 100);
    printPeaks("  SE ", "  SC ");
    saved.restore();
}

void clearHistograms() {
    const int y = run.histogramBaseline;
    for (int b = 0; b <= 200; ++b) {
        const int x = 2 * b;
        int16_t& marks = rx.markHistogram[static_cast<size_t>(b)];
        int16_t& spaces = rx.spaceHistogram[static_cast<size_t>(b)];
        if (marks > 0) {
            // The full limit is erased, not the present count, which may have grown since the bar
            // was drawn.
            platform::drawLine(x, y, x, y - kBarLimit, false);
            marks = 0;
        }
        if (spaces > 0) {
            platform::drawLine(x, y, x, y + kBarLimit, false);
            spaces = 0;
        }
    }
}

}  // namespace didah
