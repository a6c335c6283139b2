#include "dsp/flutter_watch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace {

constexpr double kRate = 4000;

// A tone's gain wandering with a Doppler spectrum about `dopplerHz` wide: complex Gaussian noise
// through three one-pole low-pass filters, scaled to a mean power of 1.
class Wander {
public:
    Wander(double dopplerHz, uint32_t seed) : rng_(seed), gauss_(0.0, 1.0) {
        a_ = std::exp(-2 * std::numbers::pi * dopplerHz / kRate);
        // Three poles pass about (1-a)^3/(1+a)^3 of the input's power: scale it back to 1.
        gain_ = std::pow((1 + a_) / (1 - a_), 1.5) * std::sqrt(0.5);
        for (int i = 0; i < 20000; ++i) next();
    }
    std::complex<double> next() {
        std::complex<double> x(gauss_(rng_), gauss_(rng_));
        for (auto& s : state_) x = s = a_ * s + (1 - a_) * x;
        return x * gain_;
    }

private:
    std::mt19937 rng_;
    std::normal_distribution<double> gauss_;
    double a_, gain_;
    std::complex<double> state_[3];
};

// 30 s of a keyed tone (marks of 0.3 s, spaces of 0.1 s) 8 Hz off the mixer, at amplitude 1 over noise of
// envelope mean 0.02, with its gain wandering at `dopplerHz` (0: steady), and another station of
// amplitude `second` (keyed 0.25 s on, 0.1 s off) `secondHz` further off; whether the watch says
// flutter at the end.
bool fluttersAfter(double dopplerHz, uint32_t seed, double* coherence, double second = 0, double secondHz = 0) {
    dsp::FlutterWatch watch(kRate);
    Wander wander(dopplerHz > 0 ? dopplerHz : 1, seed);
    std::mt19937 rng(seed + 100);
    std::normal_distribution<double> gauss(0.0, 0.02 / std::sqrt(std::numbers::pi / 2));
    const auto n = size_t(30 * kRate);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const bool down = std::fmod(t, 0.4) < 0.3;
        const std::complex<double> gain = dopplerHz > 0 ? wander.next() : std::complex<double>(1, 0);
        const std::complex<double> tone = down ? gain * std::polar(1.0, 2 * std::numbers::pi * 8 * t) : 0.0;
        const std::complex<double> other =
            std::fmod(t, 0.35) < 0.25 ? std::polar(second, 2 * std::numbers::pi * (8 + secondHz) * t) : 0.0;
        watch.execute(tone + other + std::complex<double>(gauss(rng), gauss(rng)), 0.02);
    }
    *coherence = watch.coherence();
    return watch.fluttering();
}

TEST(FlutterWatch, TellsFlutterFromASteadyOrSlowlyFadingTone) {
    struct Case {
        double dopplerHz;
        bool flutter;
    } cases[] = {{0, false}, {0.5, false}, {1, false}, {10, true}, {20, true}};
    for (const Case& c : cases) {
        for (uint32_t seed : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << c.dopplerHz << " Hz, seed " << seed);
            double coherence = 0;
            EXPECT_EQ(fluttersAfter(c.dopplerHz, seed, &coherence), c.flutter) << coherence;
            if (c.flutter) {
                EXPECT_LT(coherence, 0.8);
            } else {
                EXPECT_GT(coherence, 0.95);
            }
        }
    }
}

TEST(FlutterWatch, AStationBeatenByAWeakerOneInTheFilterIsNoFlutter) {
    // 6 dB down, 10 to 20 Hz away: the beat turns the phase as fast as flutter does, but over
    // 200 ms the stronger station is still alike; flutter beside it is still flutter.
    for (double hz : {10.0, 15.0, 20.0}) {
        SCOPED_TRACE(hz);
        double coherence = 0;
        EXPECT_FALSE(fluttersAfter(0, 3, &coherence, 0.5, hz)) << coherence;
        EXPECT_TRUE(fluttersAfter(10, 3, &coherence, 0.5, hz)) << coherence;
    }
}

TEST(FlutterWatch, NoiseAloneIsNoFlutterAndResetForgets) {
    dsp::FlutterWatch watch(kRate);
    std::mt19937 rng(5);
    std::normal_distribution<double> gauss(0.0, 0.02 / std::sqrt(std::numbers::pi / 2));
    // Noise alone never stands six noise means up: nothing is measured.
    for (int i = 0; i < 40000; ++i) watch.execute({gauss(rng), gauss(rng)}, 0.02);
    EXPECT_FALSE(watch.fluttering());
    EXPECT_DOUBLE_EQ(watch.coherence(), 1.0);
    // A tone whose phase jumps at random every look flutters; after reset it is forgotten.
    std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
    for (int i = 0; i < 40000; ++i) watch.execute(std::polar(1.0, phase(rng)), 0.02);
    EXPECT_TRUE(watch.fluttering());
    watch.reset();
    EXPECT_FALSE(watch.fluttering());
    EXPECT_DOUBLE_EQ(watch.coherence(), 1.0);
}

}  // namespace
