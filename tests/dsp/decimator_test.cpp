// The decimation: every usual rate comes down to 4-8 kHz, the search band passes at its level,
// what would fold into it is stopped, and the blocks it is handed do not change what comes out.
#include "dsp/decimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/test_signals.h"

namespace {

using dsp::Decimator;

std::vector<float> decimate(Decimator& d, const std::vector<float>& in) {
    std::vector<float> out(in.size());
    out.resize(d.execute(in.data(), in.size(), out.data()));
    return out;
}

TEST(Decimator, EveryRateComesDownTo4To8kHz) {
    struct Case {
        int rate;
        double out;
    };
    for (Case c : {Case{6000, 6000}, Case{8000, 4000}, Case{11025, 5512.5}, Case{16000, 4000}, Case{22050, 5512.5},
                   Case{44100, 4410}, Case{48000, 4000}, Case{96000, 4000}}) {
        SCOPED_TRACE(c.rate);
        Decimator d(c.rate);
        EXPECT_DOUBLE_EQ(d.outputRate(), c.out);
        // A second in, a second's worth out.
        const auto out = decimate(d, std::vector<float>(size_t(c.rate), 0.5f));
        EXPECT_EQ(double(out.size()), std::floor(c.out));
    }
}

TEST(Decimator, TheSearchBandPassesAndWhatWouldFoldIntoItIsStopped) {
    for (int rate : {8000, 11025, 44100, 48000}) {
        SCOPED_TRACE(rate);
        const double outRate = Decimator(rate).outputRate();
        const size_t n = size_t(rate) * 2, settle = size_t(outRate / 4);
        for (double hz : {300.0, 700.0, 1500.0}) {
            Decimator d(rate);
            const auto out = decimate(d, dsp_test::tone(n, hz, rate, 0.5));
            EXPECT_NEAR(20 * std::log10(dsp_test::rms(out, settle) / (0.5 / std::sqrt(2.0))), 0.0, 0.1) << hz << " Hz";
        }
        // The images of 700 Hz: a tone this far above a multiple of the output rate would land on
        // 700 Hz once decimated.
        for (double hz : {outRate - 700, outRate + 700, 2 * outRate - 700}) {
            if (hz >= rate / 2.0) continue;
            Decimator d(rate);
            const auto out = decimate(d, dsp_test::tone(n, hz, rate, 0.5));
            EXPECT_LT(20 * std::log10(dsp_test::rms(out, settle) / (0.5 / std::sqrt(2.0))), -50.0) << hz << " Hz";
        }
    }
}

TEST(Decimator, BlocksOfAnySizeGiveTheSameSamples) {
    // The audio input hands over what a tick brought: a few samples, or thousands after a pause.
    for (int rate : {8000, 44100, 48000}) {
        SCOPED_TRACE(rate);
        auto in = dsp_test::tone(size_t(rate) * 3 / 2, 700, rate, 0.3);
        dsp_test::add(in, dsp_test::noise(in.size(), 0.1, 5));
        Decimator whole(rate);
        const auto expected = decimate(whole, in);
        for (size_t fixed : {size_t(1), size_t(7), size_t(40), size_t(4096)}) {
            Decimator d(rate);
            std::vector<float> got, out(fixed);
            for (size_t at = 0; at < in.size(); at += fixed) {
                const size_t n = std::min(fixed, in.size() - at);
                got.insert(got.end(), out.begin(), out.begin() + long(d.execute(in.data() + at, n, out.data())));
            }
            EXPECT_EQ(got, expected) << "blocks of " << fixed;
        }
        std::mt19937 rng(9);
        Decimator d(rate);
        std::vector<float> got, out(5000);
        for (size_t at = 0; at < in.size();) {
            const size_t n = std::min<size_t>(1 + rng() % 5000, in.size() - at);
            got.insert(got.end(), out.begin(), out.begin() + long(d.execute(in.data() + at, n, out.data())));
            at += n;
        }
        EXPECT_EQ(got, expected) << "blocks of random sizes";
    }
}

TEST(Decimator, ResetForgetsWhatWasHeard) {
    const auto first = dsp_test::noise(44100, 0.3, 1), second = dsp_test::tone(44100, 900, 44100, 0.4);
    Decimator fresh(44100), used(44100);
    decimate(used, std::vector<float>(first.begin(), first.begin() + 1006));  // leaves both stages a group part full
    used.reset();
    EXPECT_EQ(decimate(used, second), decimate(fresh, second));
}

}  // namespace
