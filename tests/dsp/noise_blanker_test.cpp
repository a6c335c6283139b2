// The noise blanker: static crashes are silenced, keying of any speed passes untouched, and
// everything comes out the stated delay late.
#include "dsp/noise_blanker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using dsp::NoiseBlanker;

constexpr double kRate = 4000;

// A tone keyed on and off every `dot` seconds, with noise.
std::vector<float> keyedTone(double seconds, double dot, double amplitude, uint32_t seed) {
    std::vector<float> s(size_t(seconds * kRate));
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 0.01);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        const bool down = std::fmod(t, 2 * dot) < dot;
        s[i] = float((down ? amplitude * std::sin(2 * std::numbers::pi * 700 * t) : 0.0) + gauss(rng));
    }
    return s;
}

std::vector<float> blank(NoiseBlanker& b, const std::vector<float>& in) {
    std::vector<float> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) out[i] = b.execute(in[i]);
    return out;
}

TEST(NoiseBlanker, KeyingPassesUntouchedAndLate) {
    // 48 WPM dots (25 ms) to 5 WPM ones, strong or weak: not one sample changed.
    for (double dot : {0.025, 0.06, 0.24}) {
        for (double amplitude : {0.5, 0.02}) {
            SCOPED_TRACE(testing::Message() << dot << " s, " << amplitude);
            const auto in = keyedTone(4, dot, amplitude, 1);
            NoiseBlanker b(kRate);
            const auto out = blank(b, in);
            EXPECT_EQ(b.blanked(), 0u);
            for (size_t i = b.delay(); i < in.size(); ++i) ASSERT_EQ(out[i], in[i - b.delay()]) << i;
        }
    }
}

TEST(NoiseBlanker, CrashesAreSilenced) {
    // Crashes 20 dB over the tone's peak dying away in 2 ms, five a second, in a keyed tone:
    // what is left of them in the output (their tails, and the tone blanked with them) is under
    // 3 % of their energy.
    auto in = keyedTone(6, 0.06, 0.1, 2);
    std::vector<float> crashes(in.size(), 0.0f);
    std::mt19937 rng(3);
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (size_t at = 1000; at + 100 < in.size(); at += 800 + rng() % 200)
        for (size_t k = 0; k < 48; ++k) crashes[at + k] = float(1.0 * std::exp(-double(k) / 8.0) * gauss(rng));
    std::vector<float> both(in);
    for (size_t i = 0; i < in.size(); ++i) both[i] += crashes[i];
    NoiseBlanker b(kRate);
    const auto out = blank(b, both);
    EXPECT_GT(b.blanked(), 0u);
    double left = 0, was = 0;
    for (size_t i = 0; i + b.delay() < out.size(); ++i) {
        was += double(crashes[i]) * crashes[i];
        const double e = out[i + b.delay()] - in[i];
        left += e * e;
    }
    EXPECT_LT(left, 0.03 * was) << b.blanked() << " blocks blanked";
}

}  // namespace
