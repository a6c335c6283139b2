// Where the key moved, from the envelope looked back on: the middle of the filter's ramp,
// whatever the level, up and down; nothing when no crossing lies within reach or the memory;
// the top of the recent envelope.
#include "dsp/edge_finder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using dsp::EdgeFinder;

// The running mean's answer to a key going down at `downAt` and up at `upAt`: ramps `length`
// samples long between `noise` and `noise + level`.
std::vector<double> rampedMark(size_t total, size_t downAt, size_t upAt, size_t length, double noise, double level) {
    std::vector<double> e(total);
    for (size_t i = 0; i < total; ++i) {
        auto share = [&](size_t edge) { return i < edge ? 0.0 : std::min(1.0, double(i - edge) / double(length)); };
        e[i] = noise + level * (share(downAt) - share(upAt));
    }
    return e;
}

TEST(EdgeFinder, TheMiddleOfTheRampIsFoundAtAnyLevel) {
    constexpr size_t kLength = 40, kDown = 300, kUp = 500;
    for (double level : {0.001, 0.3, 20.0}) {
        SCOPED_TRACE(level);
        const double noise = level / 10;
        const auto e = rampedMark(900, kDown, kUp, kLength, noise, level);
        // Half a sample past the ramp's middle going up, half a sample before it coming down.
        const double middle = noise + level * (0.5 + 0.5 / kLength);
        EdgeFinder f(3 * kLength);
        // Looked back on from a little after each ramp's end, as the decision comes then.
        for (size_t i = 0; i <= kDown + kLength + 10; ++i) f.execute(e[i]);
        long back = f.crossingBack(middle, true, 2 * kLength);
        ASSERT_GE(back, 0);
        // The crossing lies between the sample `back` ago and the one after: the ramp's middle.
        const size_t newest = kDown + kLength + 10;
        EXPECT_EQ(newest - size_t(back), kDown + kLength / 2);
        EXPECT_NEAR(f.topOf(kLength / 4), noise + level, 1e-6 * level);  // held as floats

        for (size_t i = newest + 1; i <= kUp + kLength + 25; ++i) f.execute(e[i]);
        back = f.crossingBack(middle, false, 2 * kLength);
        ASSERT_GE(back, 0);
        EXPECT_EQ(kUp + kLength + 25 - size_t(back), kUp + kLength / 2 - 1);
    }
}

TEST(EdgeFinder, NoCrossingBeyondWhereItLooksOrWhatItHolds) {
    EdgeFinder f(50);
    for (int i = 0; i < 10; ++i) f.execute(0.0);
    for (int i = 0; i < 30; ++i) f.execute(1.0);
    EXPECT_EQ(f.crossingBack(0.5, true, 20), -1);  // 30 samples back: further than it looks
    EXPECT_EQ(f.crossingBack(0.5, true, 40), 30);
    // Past its memory the old samples are gone, not read again round the ring.
    for (int i = 0; i < 60; ++i) f.execute(1.0);
    EXPECT_EQ(f.crossingBack(0.5, true, 1000), -1);
    // A new start holds nothing.
    f.reset();
    EXPECT_EQ(f.crossingBack(0.5, true, 1000), -1);
    EXPECT_EQ(f.topOf(50), 0.0);
    f.execute(0.2);
    EXPECT_EQ(f.crossingBack(0.1, true, 1000), -1);  // one sample: no crossing yet
    f.execute(0.0);
    EXPECT_EQ(f.crossingBack(0.1, false, 1000), 1);
}

TEST(EdgeFinder, TheTopIsTheRecentSamplesOnly) {
    EdgeFinder f(100);
    f.execute(5.0);
    for (int i = 0; i < 20; ++i) f.execute(1.0 + 0.01 * i);
    EXPECT_NEAR(f.topOf(20), 1.19, 1e-6);
    EXPECT_NEAR(f.topOf(21), 5.0, 1e-6);
    EXPECT_NEAR(f.topOf(1000), 5.0, 1e-6);  // no more than it holds
}

}  // namespace
