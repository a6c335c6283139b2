// The tone search on its own, at the decimated rate: a keyed tone found once anywhere in the
// band and nowhere else, followed as it drifts, held through a pause, and given up only for a
// clearly stronger station.
#include "dsp/tone_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "dsp/test_signals.h"

namespace {

using dsp::ToneSearch;

constexpr double kRate = 4000;

// A station keying dots (60 ms on, 60 ms off) at `hz`, from `from` to `to` seconds, drifting by
// `driftHz` over that time.
void key(std::vector<float>& s, double hz, double amplitude, double from, double to, double driftHz = 0) {
    double phase = 0;
    for (size_t i = size_t(from * kRate); i < size_t(to * kRate) && i < s.size(); ++i) {
        const double t = double(i) / kRate - from;
        phase += 2 * std::numbers::pi * (hz + driftHz * t / (to - from)) / kRate;
        if (std::fmod(t, 0.12) < 0.06) s[i] += float(amplitude * std::sin(phase));
    }
}

struct Heard {
    std::vector<double> stations;  // each station taken, in Hz
    std::vector<double> atSeconds;  // and when
    std::optional<double> lastFollowedHz;
};

Heard search(ToneSearch& t, const std::vector<float>& s) {
    Heard h;
    for (size_t i = 0; i < s.size(); ++i) {
        const ToneSearch::Retune r = t.execute(s[i]);
        if (r.followedHz) h.lastFollowedHz = r.followedHz;
        if (r.stationHz) {
            h.stations.push_back(*r.stationHz);
            h.atSeconds.push_back(double(i) / kRate);
        }
    }
    return h;
}

std::vector<float> band(double seconds, uint32_t seed) { return dsp_test::noise(size_t(seconds * kRate), 0.05, seed); }

TEST(ToneSearch, FindsAKeyedToneOnceAnywhereInTheBand) {
    for (double hz : {320.0, 700.0, 1000.0, 1450.0}) {
        SCOPED_TRACE(hz);
        auto s = band(10, 1);
        key(s, hz, 0.1, 0.5, 10);
        ToneSearch t(kRate);
        const Heard h = search(t, s);
        ASSERT_EQ(h.stations.size(), 1u);
        EXPECT_NEAR(h.stations[0], hz, 2.0);
        EXPECT_LT(h.atSeconds[0], 2.5);
        EXPECT_NEAR(t.toneHz(), hz, 2.0);
    }
}

TEST(ToneSearch, NoiseAndTonesOutsideTheBandAreNotTaken) {
    ToneSearch quiet(kRate);
    EXPECT_TRUE(search(quiet, band(20, 2)).stations.empty());
    EXPECT_EQ(quiet.toneHz(), 0);
    for (double hz : {200.0, 1700.0}) {
        auto s = band(10, 3);
        key(s, hz, 0.1, 0.5, 10);
        ToneSearch t(kRate);
        EXPECT_TRUE(search(t, s).stations.empty()) << hz;
    }
}

TEST(ToneSearch, FollowsADriftAndHoldsTheToneThroughAPause) {
    auto s = band(50, 4);
    key(s, 600, 0.1, 0.5, 30.5, 40);  // 600 to 640 Hz in half a minute
    key(s, 640, 0.1, 40.5, 50);       // ten seconds of noise, then the same station again
    ToneSearch t(kRate);
    const Heard h = search(t, s);
    ASSERT_EQ(h.stations.size(), 1u);  // found once, never searched for again
    ASSERT_TRUE(h.lastFollowedHz);
    EXPECT_NEAR(t.toneHz(), 640, 3.0);
    EXPECT_EQ(*h.lastFollowedHz, t.toneHz());
}

TEST(ToneSearch, OnlyAClearlyStrongerStationTakesOverAndNotAtOnce) {
    struct Case {
        double rivalAmplitude;
        bool takesOver;
    };
    for (Case c : {Case{0.3, true}, Case{0.05, false}}) {
        SCOPED_TRACE(c.rivalAmplitude);
        auto s = band(20, 5);
        key(s, 700, 0.1, 0.5, 20);
        key(s, 1100, c.rivalAmplitude, 8, 20);
        ToneSearch t(kRate);
        const Heard h = search(t, s);
        ASSERT_GE(h.stations.size(), 1u);
        EXPECT_NEAR(h.stations[0], 700, 2.0);
        if (c.takesOver) {
            ASSERT_EQ(h.stations.size(), 2u);
            EXPECT_NEAR(h.stations[1], 1100, 2.0);
            // Two seconds of it standing out, after the spectrum's memory has taken it in.
            EXPECT_GT(h.atSeconds[1], 8 + 2.0);
            EXPECT_LT(h.atSeconds[1], 8 + 6.0);
        } else {
            EXPECT_EQ(h.stations.size(), 1u);
            EXPECT_NEAR(t.toneHz(), 700, 2.0);
        }
    }
}

TEST(ToneSearch, ResetForgetsTheToneAndTheSpectrum) {
    auto first = band(6, 6), second = band(6, 7);
    key(first, 900, 0.1, 0.5, 6);
    key(second, 500, 0.1, 0.5, 6);
    ToneSearch t(kRate), fresh(kRate);
    search(t, first);
    t.reset();
    EXPECT_EQ(t.toneHz(), 0);
    const Heard h = search(t, second), f = search(fresh, second);
    EXPECT_EQ(h.stations, f.stations);
    EXPECT_EQ(h.atSeconds, f.atSeconds);
}

}  // namespace
