// The skimmer's filter bank and its detectors, on generated audio: a tone reads its amplitude in
// its bin, keyed signals are told from carriers and noise, two signals 100 Hz apart are two, and a
// channel's keys, frequency and signal-to-noise ratio are those of the sent signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "dsp/channel_detector.h"
#include "dsp/filter_bank.h"
#include "dsp/resampler.h"
#include "dsp/signal_finder.h"
#include "support/cw_audio.h"

namespace {

using dsp::Bins;
using dsp::FilterBank;

std::vector<Bins> framesOf(const std::vector<float>& samples, int windowSize = FilterBank::size) {
    FilterBank bank(windowSize);
    std::vector<Bins> out;
    for (float x : samples)
        if (bank.push(x)) out.push_back(bank.frame());
    return out;
}

TEST(SkimmerFilterBank, ToneReadsItsAmplitudeInItsBin) {
    for (const double offset : {0.0, 0.25, 0.5}) {
        const double hz = (24 + offset) * FilterBank::binHz;
        std::vector<float> x(8000);
        for (size_t i = 0; i < x.size(); ++i) x[i] = float(0.3 * std::sin(2 * std::numbers::pi * hz * double(i) / 8000));
        const std::vector<Bins> frames = framesOf(x);
        ASSERT_GT(frames.size(), 200u);
        const Bins& f = frames.back();
        EXPECT_NEAR(std::abs(f[24]), 0.3 * FilterBank::response(offset), 0.003) << offset;
        // The main lobe ends two bins off; the side lobes are 31 dB down and falling.
        EXPECT_LT(std::abs(f[28]), 0.3 * 0.01) << offset;
        // Adjacent bins hear the tone in the same phase, so a channel may read either.
        if (offset == 0.5) {
            EXPECT_NEAR(std::arg(f[24] * std::conj(f[25])), 0.0, 0.01);
        }
    }
    EXPECT_DOUBLE_EQ(FilterBank::response(0), 1.0);
    EXPECT_NEAR(FilterBank::response(0.5), 0.8488, 1e-3);
    EXPECT_DOUBLE_EQ(FilterBank::response(2.5), 0.0);
}

TEST(SkimmerFilterBank, ResamplerKeepsTheBandAndStopsWhatWouldFoldIntoIt) {
    struct Case {
        double rate, hz, peak;  // the peak expected at 8 kHz
    };
    // 1 and 3 kHz come through at 44.1, 48 and 6 kHz; 5 kHz and 6 kHz, which would fold back to
    // 3 kHz and 2 kHz, do not.
    for (const Case c : {Case{44100, 1000, 0.5}, Case{48000, 3000, 0.5}, Case{6000, 1000, 0.5},
                         Case{44100, 5000, 0}, Case{48000, 6000, 0}}) {
        dsp::Resampler r(c.rate, 8000);
        std::vector<float> in(size_t(c.rate)), out;
        for (size_t i = 0; i < in.size(); ++i) in[i] = float(0.5 * std::sin(2 * std::numbers::pi * c.hz * double(i) / c.rate));
        r.execute(in.data(), in.size(), out);
        EXPECT_NEAR(double(out.size()), 8000, 40) << c.rate;
        double peak = 0;
        for (size_t i = 2000; i < out.size(); ++i) peak = std::max(peak, double(std::abs(out[i])));
        EXPECT_NEAR(peak, c.peak, 0.03) << c.rate << " " << c.hz;
    }
}

cwaudio::Pileup band(const std::vector<cwaudio::Station>& stations, std::vector<double> carriers = {}) {
    cwaudio::PileupOptions o;
    o.stations = stations;
    o.seconds = 20;
    o.carrierHz = std::move(carriers);
    return cwaudio::generatePileup(o);
}

cwaudio::Station station(double hz, double wpm, double snr, const std::string& text = "CQ TEST K1ABC K1ABC TEST") {
    cwaudio::Station s;
    s.text = text;
    s.toneHz = hz;
    s.wpm = wpm;
    s.snr500Db = snr;
    s.repeatPauseSeconds = 1;
    return s;
}

// Every signal the finder named in any of its looks (one entry for pitches within 15 Hz).
std::vector<double> found(const cwaudio::Pileup& p) {
    dsp::SignalFinder finder(200, 3000);
    std::vector<double> hz;
    for (const Bins& f : framesOf(p.samples, dsp::SignalFinder::searchSize))
        if (finder.execute(f))
            for (const auto& c : finder.candidates())
                if (std::none_of(hz.begin(), hz.end(), [&](double h) { return std::abs(h - c.hz) < 15; }))
                    hz.push_back(c.hz);
    std::sort(hz.begin(), hz.end());
    return hz;
}

TEST(SkimmerSignalFinder, KeyedSignalsNotCarriersNorNoise) {
    // Noise alone: nothing.
    EXPECT_TRUE(found(band({})).empty());
    // A carrier alone, strong: nothing; beside it, 400 Hz off, a keyed signal: that one.
    EXPECT_TRUE(found(band({}, {1000})).empty());
    const std::vector<double> one = found(band({station(1400, 25, 10)}, {1000}));
    ASSERT_EQ(one.size(), 1u) << testing::PrintToString(one);
    EXPECT_NEAR(one[0], 1400, 8);
    // Two signals 100 Hz apart, at different levels: two, each at its own pitch; and two 55 Hz
    // apart, one 9 dB under the other.
    const std::vector<double> two = found(band({station(700, 25, 15), station(800, 30, 8, "TEST W2XYZ W2XYZ")}));
    ASSERT_EQ(two.size(), 2u) << testing::PrintToString(two);
    EXPECT_NEAR(two[0], 700, 8);
    EXPECT_NEAR(two[1], 800, 8);
    const std::vector<double> close = found(band({station(1845, 22, 9), station(1900, 28, 18, "TEST W2XYZ W2XYZ")}));
    ASSERT_EQ(close.size(), 2u) << testing::PrintToString(close);
    EXPECT_NEAR(close[0], 1845, 8);
    EXPECT_NEAR(close[1], 1900, 8);
}

TEST(SkimmerChannelDetector, KeysFrequencyAndSnrOfTheSignal) {
    struct Case {
        double hz, wpm, snr, driftHz;
    };
    for (const Case c : {Case{712, 20, 8, 0}, Case{1530, 32, 15, 0}, Case{900, 25, 12, 40}}) {
        cwaudio::Station s = station(c.hz, c.wpm, c.snr);
        s.driftHz = c.driftHz;
        s.repeatPauseSeconds = 0;
        const cwaudio::Pileup p = band({s});
        const std::vector<Bins> frames = framesOf(p.samples);
        // Found a second in, as the finder would, from the frames heard until then.
        const size_t start = 250;
        dsp::ChannelDetector d(c.hz + 6);  // the finder's guess, a little off
        std::vector<const Bins*> heard;
        for (size_t i = 0; i < start; ++i) heard.push_back(&frames[i]);
        std::vector<uint8_t> keys = d.catchUp(heard);
        for (size_t i = start; i < frames.size(); ++i) keys.push_back(d.execute(frames[i]) ? 1 : 0);
        // The keys against the sent keying, frame by frame (the window's middle is the frame's
        // time), once the detector has heard a few marks: all but the frames at the edges.
        const std::vector<cwaudio::KeyInterval> sent = cwaudio::keyText(s.text, s.wpm, 0, s.startSeconds);
        size_t wrong = 0, counted = 0;
        for (size_t i = 500; i < keys.size(); ++i) {
            const double t = (double(i) * FilterBank::hop + FilterBank::size / 2.0) / FilterBank::sampleRate;
            bool down = false, nearEdge = false;
            for (const auto& k : sent) {
                if (k.down && t >= k.start && t < k.end) down = true;
                if (std::abs(t - k.start) < 0.025 || std::abs(t - k.end) < 0.025) nearEdge = true;
            }
            if (nearEdge) continue;
            ++counted;
            // The key lags the frames by the matched filter's half length.
            const size_t lag = size_t(std::lround(0.375 * d.dotSeconds() / FilterBank::frameSeconds));
            if (i + lag < keys.size() && keys[i + lag] != (down ? 1 : 0)) ++wrong;
        }
        EXPECT_LT(double(wrong), 0.03 * double(counted)) << c.hz;
        // Followed to the pitch of the last mark, as the drift had taken it by then.
        EXPECT_NEAR(d.hz(), c.hz + c.driftHz * sent.back().end / 20, 10) << c.hz;
        EXPECT_NEAR(d.snr500Db(), p.measuredSnr500Db[0], 2.0) << c.hz;
        EXPECT_NEAR(d.dotSeconds(), 1.2 / c.wpm, 0.15 * 1.2 / c.wpm) << c.hz;
    }
}

// A weak station between two strong ones 55 Hz either side, each at its own speed: its level
// is read over the noise, not over what its neighbours' marks leave in its gaps.
TEST(SkimmerChannelDetector, SnrAmongStrongNeighbours) {
    struct Case {
        double hz, snr, neighbourSnr;
    };
    for (const Case c : {Case{1000, 8, 20}, Case{1500, 14, 20}, Case{2200, 6, 16}}) {
        cwaudio::Station s = station(c.hz, 24, c.snr);
        cwaudio::Station below = station(c.hz - 55, 31, c.neighbourSnr, "CQ TEST W2XYZ W2XYZ TEST");
        cwaudio::Station above = station(c.hz + 55, 19, c.neighbourSnr, "TEST OK1AB OK1AB");
        const cwaudio::Pileup p = band({s, below, above});
        dsp::ChannelDetector d(c.hz);
        for (const Bins& f : framesOf(p.samples)) d.execute(f);
        EXPECT_NEAR(d.snr500Db(), p.measuredSnr500Db[0], 3.0) << c.hz;
    }
}

// A slow sender sets a long filter; a fast one follows on the same pitch, his dots shorter than
// half the filter's: they merge into long marks, which alone would keep the filter long. The
// detector finds its way to his speed all the same.
TEST(SkimmerChannelDetector, AFastSenderAfterASlowOneIsNotHeardAsMergedMarks) {
    for (const double fastWpm : {28.0, 35.0}) {
        cwaudio::Station slow = station(1000, 8, 15, "CQ DE K1ABC K1ABC K");
        slow.repeatPauseSeconds = 0;
        cwaudio::Station fast = station(1000, fastWpm, 15, "CQ TEST W2XYZ W2XYZ TEST");
        fast.startSeconds = cwaudio::keyText(slow.text, slow.wpm, 0, slow.startSeconds).back().end + 1;
        fast.repeatPauseSeconds = 1;
        cwaudio::PileupOptions o;
        o.stations = {slow, fast};
        o.seconds = fast.startSeconds + 25;
        const cwaudio::Pileup p = cwaudio::generatePileup(o);
        const std::vector<Bins> frames = framesOf(p.samples);
        dsp::ChannelDetector d(1000);
        const auto fastFrom = size_t(fast.startSeconds / FilterBank::frameSeconds);
        for (size_t i = 0; i < fastFrom; ++i) d.execute(frames[i]);
        ASSERT_NEAR(d.dotSeconds(), 1.2 / slow.wpm, 0.15 * 1.2 / slow.wpm) << "the slow sender's dot";
        for (size_t i = fastFrom; i < frames.size(); ++i) d.execute(frames[i]);
        EXPECT_NEAR(d.dotSeconds(), 1.2 / fastWpm, 0.15 * 1.2 / fastWpm) << fastWpm;
    }
}

// The spread of the marks' levels tells a fading signal from a steady one, weak or strong, so
// that the calls of the one that fades need more hearings.
TEST(SkimmerChannelDetector, FadingSpreadsTheMarksLevels) {
    struct Case {
        double snr, fadingDb;
        bool fades;
    };
    for (const Case c : {Case{8, 0, false}, Case{20, 0, false}, Case{12, 10, true}, Case{20, 10, true}}) {
        cwaudio::Station s = station(1200, 25, c.snr);
        s.fadingDb = c.fadingDb;
        s.fadingHz = 0.2;
        const cwaudio::Pileup p = band({s});
        dsp::ChannelDetector d(1200);
        for (const Bins& f : framesOf(p.samples)) d.execute(f);
        if (c.fades) EXPECT_GT(d.fadingDb(), 5.0) << c.snr;
        else EXPECT_LT(d.fadingDb(), 4.0) << c.snr;
    }
}

}  // namespace
