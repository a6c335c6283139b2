// The noise floor on its own: known a third of a second after a start, true under dense keying,
// taken from the settled gaps once a signal is known, and moved with the filter's length; and
// the top the envelope reached lately, over ten dots or 1.5 s.
#include "dsp/noise_floor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dsp/test_signals.h"

namespace {

using dsp::NoiseFloor;

constexpr double kRate = 4000, kLongest = 0.3, kDot = 0.03;
constexpr size_t kLength = 100;
constexpr size_t kMs = 4;  // samples a millisecond at 4 kHz

NoiseFloor make() { return NoiseFloor(kRate, kLongest, kLength, kDot); }

// Feeds `ms` milliseconds of the envelope `level(sample)`.
template <typename Level>
void feed(NoiseFloor& f, size_t ms, Level level, bool inSettledGap = false, bool signalKnown = false) {
    for (size_t i = 0; i < ms * kMs; ++i) f.execute(level(i), inSettledGap, signalKnown);
}

TEST(NoiseFloor, LooksOnceAMillisecondAndIsKnownAfterAThirdOfASecond) {
    NoiseFloor f = make();
    int looks = 0;
    for (size_t i = 0; i < 40; ++i) looks += f.execute(0.01, false, false);
    EXPECT_EQ(looks, 10);
    dsp_test::RayleighEnvelope noise(0.01, 1);
    feed(f, 289, [&](size_t) { return noise.next(); });
    EXPECT_FALSE(f.known());
    feed(f, 1, [&](size_t) { return noise.next(); });
    EXPECT_TRUE(f.known());
    EXPECT_NEAR(f.noise(), 0.01, 0.003);  // from 300 looks: a tenth or so either way
    feed(f, 5000, [&](size_t) { return noise.next(); });
    EXPECT_NEAR(f.noise(), 0.01, 0.0008);
}

TEST(NoiseFloor, DenseKeyingKeepsItNearTheNoise) {
    // Dots at 40 WPM, the tone 30 dB over the noise: the envelope is at the tone half the time,
    // and its mean fifteen times the noise. The low percentile is the noise's own, a little high
    // (its 16th percentile for its 8th): within half the noise again, before the gaps take over.
    NoiseFloor f = make();
    dsp_test::RayleighEnvelope noise(0.01, 2);
    feed(f, 10000, [&](size_t i) { return (i / kMs) % 60 < 30 ? 0.3 + 0.1 * noise.next() : noise.next(); });
    EXPECT_GT(f.noise(), 0.01);
    EXPECT_LT(f.noise(), 0.015);
}

TEST(NoiseFloor, OnceASignalIsKnownTheSettledGapsGiveIt) {
    // A steady envelope is no Rayleigh noise: the low percentile taken for noise among marks
    // reads it three times too high, the median of the gaps reads it as it is.
    NoiseFloor among = make(), inGaps = make(), noGaps = make();
    const auto steady = [](size_t) { return 0.01; };
    feed(among, 1000, steady, false, false);
    feed(inGaps, 1000, steady, true, true);
    feed(noGaps, 1000, steady, false, true);  // known, but no gap has settled yet
    EXPECT_NEAR(among.noise(), 0.01 * 3.068, 0.001);
    EXPECT_NEAR(inGaps.noise(), 0.01 * 1.064, 0.0004);
    EXPECT_NEAR(noGaps.noise(), 0.01 * 3.068, 0.001);
    // The gap is judged as it goes, and the key is decided a little after a mark's envelope has
    // begun to rise; what goes into the gaps' share is the envelope a filter length back (25 ms
    // here), from before that rise. Each 70 ms: 10 ms of settled gap, then a mark whose first
    // 15 ms are still taken for gap, then an unsettled gap.
    NoiseFloor f = make();
    for (size_t i = 0; i < 2000 * 70 * kMs; ++i) {
        const size_t ms = (i / kMs) % 70;
        f.execute(ms >= 10 && ms < 40 ? 0.5 : 0.01, ms < 25, true);
    }
    EXPECT_NEAR(f.noise(), 0.01 * 1.064, 0.0004);
}

TEST(NoiseFloor, TheLatelyTopReachesTenDotsOrOneAndAHalfSeconds) {
    struct Case {
        double dot, spanSeconds;
    };
    for (Case c : {Case{0.03, 1.5}, Case{0.25, 2.5}}) {
        SCOPED_TRACE(c.dot);
        NoiseFloor f(kRate, kLongest, kLength, c.dot);
        feed(f, 1000, [](size_t) { return 0.01; });
        feed(f, 10, [](size_t) { return 1.0; });
        EXPECT_EQ(f.latelyTop(), 1.0);
        feed(f, size_t(c.spanSeconds * 1000) - 200, [](size_t) { return 0.01; });
        EXPECT_EQ(f.latelyTop(), 1.0);
        feed(f, 300, [](size_t) { return 0.01; });
        EXPECT_EQ(f.latelyTop(), 0.01);
    }
}

TEST(NoiseFloor, AChangeOfFilterLengthMovesTheFloorWithIt) {
    // Four times as long a mean halves the noise's envelope: the floor halves at once, and the
    // envelope heard after the change reads the same.
    NoiseFloor f = make();
    feed(f, 6000, [](size_t) { return 0.01; });
    const double before = f.noise();
    f.setFilterLength(4 * kLength);
    EXPECT_DOUBLE_EQ(f.noise(), before / 2);
    feed(f, 10, [](size_t) { return 0.005; });
    EXPECT_NEAR(f.noise(), before / 2, 0.03 * before);
}

TEST(NoiseFloor, ARestartForgetsTheLevelsAndAResetEverything) {
    NoiseFloor f = make(), fresh = make();
    dsp_test::RayleighEnvelope noise(0.02, 3);
    feed(f, 2000, [&](size_t) { return noise.next(); });
    f.setFilterLength(150);
    f.restart();
    EXPECT_FALSE(f.known());
    EXPECT_EQ(f.latelyTop(), 0.0);
    feed(f, 300, [](size_t) { return 0.01; });
    EXPECT_TRUE(f.known());
    EXPECT_NEAR(f.noise(), 0.01 * 3.068, 0.001);  // the old noise is not in it

    f.reset();
    dsp_test::RayleighEnvelope a(0.01, 4), b(0.01, 4);
    feed(f, 3000, [&](size_t) { return a.next(); }, true, true);
    feed(fresh, 3000, [&](size_t) { return b.next(); }, true, true);
    EXPECT_EQ(f.noise(), fresh.noise());
    EXPECT_EQ(f.latelyTop(), fresh.latelyTop());
}

}  // namespace
