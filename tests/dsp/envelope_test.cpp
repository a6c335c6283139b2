// The mixer and matched filter: a tone's envelope is half its peak, rises and falls over one
// filter length, rejects what is off the tone, and keeps its level through a change of length.
#include "dsp/envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/test_signals.h"

namespace {

using dsp::Envelope;

constexpr double kRate = 4000, kLongest = 0.3;

// The envelope after each sample of `s`.
std::vector<double> hear(Envelope& e, const std::vector<float>& s) {
    std::vector<double> out;
    for (float v : s) out.push_back(e.execute(v));
    return out;
}

TEST(Envelope, ATonesEnvelopeIsHalfItsPeakAtAnyPitchAndLength) {
    for (double hz : {320.0, 700.0, 1450.0}) {
        for (size_t length : {size_t(37), size_t(95), size_t(300)}) {
            SCOPED_TRACE(testing::Message() << hz << " Hz, " << length << " samples");
            Envelope e(kRate, kLongest, length);
            e.setTone(hz);
            const auto out = hear(e, dsp_test::tone(4000, hz, kRate, 0.4));
            // Past the first length the window holds only the tone; the mixer's image at twice
            // the pitch leaks through the mean by 1 / (L sin(2 pi f / fs)) at most.
            const double leak = 0.2 / (double(length) * std::sin(2 * std::numbers::pi * hz / kRate));
            const auto [lo, hi] = std::minmax_element(out.begin() + long(length), out.end());
            EXPECT_NEAR(*lo, 0.2, leak + 1e-4);
            EXPECT_NEAR(*hi, 0.2, leak + 1e-4);
            EXPECT_DOUBLE_EQ(e.value(), out.back());
        }
    }
}

TEST(Envelope, AKeyedToneRisesAndFallsOverOneLength) {
    const size_t length = 100;
    Envelope e(kRate, kLongest, length);
    e.setTone(700);
    std::vector<float> s(1000, 0.0f);
    const auto on = dsp_test::tone(400, 700, kRate, 0.4);
    std::copy(on.begin(), on.end(), s.begin() + 200);  // key down at 200, up at 600
    const auto out = hear(e, s);
    EXPECT_LT(out[199], 1e-9);
    EXPECT_NEAR(out[199 + length / 2], 0.1, 0.01);
    EXPECT_NEAR(out[199 + length], 0.2, 0.006);
    EXPECT_NEAR(out[599], 0.2, 0.006);
    EXPECT_NEAR(out[599 + length / 2], 0.1, 0.01);
    EXPECT_LT(out[599 + length], 1e-6);
}

TEST(Envelope, WhatIsOffTheToneIsRejected) {
    // A 100-sample mean at 4 kHz is 40 Hz wide: a station 350 Hz away shows a twentieth of its
    // level at most.
    Envelope e(kRate, kLongest, 100);
    e.setTone(700);
    const auto out = hear(e, dsp_test::tone(8000, 1050, kRate, 0.4));
    EXPECT_LT(*std::max_element(out.begin() + 100, out.end()), 0.2 / 20);
}

TEST(Envelope, TheLengthIsKeptWithinTheWindowAndAChangeKeepsTheLevel) {
    Envelope e(kRate, kLongest, 100);
    EXPECT_FALSE(e.setLength(100));
    EXPECT_TRUE(e.setLength(0));
    EXPECT_EQ(e.length(), 1u);
    EXPECT_TRUE(e.setLength(100000));
    EXPECT_EQ(e.length(), size_t(kLongest * kRate) + 1);
    // In the middle of a tone, from 100 samples to 250 and back to 60: the envelope stays the
    // tone's at once, as the window is summed afresh from the samples it holds.
    ASSERT_TRUE(e.setLength(100));
    e.setTone(700);
    const auto s = dsp_test::tone(4000, 700, kRate, 0.4);
    hear(e, std::vector<float>(s.begin(), s.begin() + 2000));
    for (size_t length : {size_t(250), size_t(60)}) {
        ASSERT_TRUE(e.setLength(length));
        EXPECT_NEAR(e.value(), 0.2, 0.008) << length;
        EXPECT_NEAR(e.execute(s[2000]), 0.2, 0.008) << length;
    }
}

TEST(Envelope, ResetForgetsTheToneAndTheLength) {
    Envelope e(kRate, kLongest, 80), fresh(kRate, kLongest, 80);
    e.setTone(900);
    e.setLength(200);
    hear(e, dsp_test::tone(3000, 900, kRate, 0.4));
    e.reset();
    EXPECT_EQ(e.length(), 80u);
    EXPECT_EQ(e.value(), 0.0);
    const auto s = dsp_test::tone(3000, 600, kRate, 0.3);
    e.setTone(600);
    fresh.setTone(600);
    EXPECT_EQ(hear(e, s), hear(fresh, s));
}

}  // namespace
