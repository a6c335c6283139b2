// The speed heard: the dot learnt from mixed dots and dashes at any speed, kept within the range
// the filter can follow, and not misled by dashes alone.
#include "dsp/dot_estimator.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using dsp::DotEstimator;

constexpr double kStart = 0.030, kShortest = 0.025, kLongest = 0.300;

// `count` marks of Morse at `dot` seconds: dots and dashes as "PARIS" has them, each a few
// percent off as a hand key sends them.
void send(DotEstimator& e, double dot, int count, uint32_t seed = 1) {
    static const int units[] = {1, 3, 3, 1, 1, 3, 1, 3, 1, 1, 1, 1, 1, 1};  // P A R I S
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(0.95, 1.05);
    for (int i = 0; i < count; ++i) e.execute(units[i % 14] * dot * jitter(rng));
}

TEST(DotEstimator, LearnsTheDotAtAnySpeedWithinItsRange) {
    struct Case {
        double wpm, expected;
    };
    for (Case c : {Case{5, 0.24}, Case{12, 0.1}, Case{20, 0.06}, Case{30, 0.04}, Case{45, 1.2 / 45},
                   Case{60, kShortest}, Case{3, kLongest}}) {
        SCOPED_TRACE(c.wpm);
        DotEstimator e(kStart, kShortest, kLongest);
        send(e, 1.2 / c.wpm, 40);
        EXPECT_NEAR(e.dotSeconds(), c.expected, 0.05 * c.expected);
    }
}

TEST(DotEstimator, FewerThanFourMarksSayNothing) {
    DotEstimator e(kStart, kShortest, kLongest);
    for (double mark : {0.040, 0.041, 0.042}) {
        EXPECT_FALSE(e.execute(mark));
        EXPECT_EQ(e.dotSeconds(), kStart);
    }
    EXPECT_TRUE(e.execute(0.040));
    EXPECT_GT(e.dotSeconds(), kStart);
}

TEST(DotEstimator, DashesAloneDoNotSlowItButDotsAloneAreTakenAsDots) {
    DotEstimator e(kStart, kShortest, kLongest);
    send(e, 0.06, 40);
    ASSERT_NEAR(e.dotSeconds(), 0.06, 0.003);
    // A run of dashes (TTTT, MMM): three times the dot, which a speed learnt from them would triple.
    for (int i = 0; i < 40; ++i) e.execute(0.18);
    EXPECT_NEAR(e.dotSeconds(), 0.06, 0.003);
    // A run of dots at a new speed (EEEE, HHHH) is taken for what it is.
    for (int i = 0; i < 40; ++i) e.execute(0.05 + 0.001 * (i % 3));
    EXPECT_NEAR(e.dotSeconds(), 0.051, 0.003);
}

TEST(DotEstimator, MarksAllOfOneLengthAreHeardLikeAnyOthers) {
    // Marks of exactly one length leave nothing to split into dots and dashes: dots at a new
    // speed are still taken for dots, dashes still do not slow it.
    struct Case {
        double mark, expected;
    };
    for (Case c : {Case{0.05, 0.05}, Case{0.07, 0.07}, Case{0.18, 0.06}}) {
        SCOPED_TRACE(c.mark);
        DotEstimator e(kStart, kShortest, kLongest);
        send(e, 0.06, 40);
        ASSERT_NEAR(e.dotSeconds(), 0.06, 0.003);
        for (int i = 0; i < 24; ++i) e.execute(c.mark);
        EXPECT_NEAR(e.dotSeconds(), c.expected, 0.003);
    }
}

TEST(DotEstimator, TheDashesCountForMoreThanTheDots) {
    // A filter too long for the dots makes them all about its own length, here 40 % too long,
    // while a dash stays three dots long: the estimate stays within a tenth of the dot.
    DotEstimator e(kStart, kShortest, kLongest);
    const double dot = 0.06;
    for (int i = 0; i < 60; ++i) e.execute(i % 3 == 0 ? 3 * dot : 1.4 * dot);
    EXPECT_NEAR(e.dotSeconds(), dot, 0.1 * dot + 1e-9);
}

TEST(DotEstimator, ResetStartsAgain) {
    DotEstimator e(kStart, kShortest, kLongest), fresh(kStart, kShortest, kLongest);
    send(e, 0.1, 30);
    e.reset();
    EXPECT_EQ(e.dotSeconds(), kStart);
    EXPECT_FALSE(e.execute(0.06));  // the marks before are gone too
    send(e, 0.05, 20, 3);
    fresh.execute(0.06);
    send(fresh, 0.05, 20, 3);
    EXPECT_EQ(e.dotSeconds(), fresh.dotSeconds());
}

}  // namespace
