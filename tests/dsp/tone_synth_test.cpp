// The speaker's tone for the sound card and the WAV file: the pitch the timer's divisor gives,
// click-free edges, and keying that keeps its timing even for elements shorter than a buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/tone_synth.h"

using dsp::ToneSynth;

namespace {

constexpr int rate = 48000;
constexpr int64_t latency = 10'000'000;  // 10 ms
constexpr int64_t ms = 1'000'000;

std::vector<float> render(ToneSynth& synth, int frames, int64_t startNs) {
    std::vector<float> out(static_cast<size_t>(frames));
    synth.render(out.data(), frames, startNs);
    return out;
}

int upwardZeroCrossings(const std::vector<float>& s, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++n;
    return n;
}

size_t firstSound(const std::vector<float>& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] != 0) return i;
    return s.size();
}

}  // namespace

TEST(ToneSynth, SoundsAtTheFrequencyTheDivisorGives) {
    // 1193182 / 1492 and 1193182 / 682: the sidetone and the 1750 Hz burst.
    for (double hz : {1193182.0 / 1492, 1193182.0 / 682}) {
        ToneSynth synth(rate, latency);
        synth.setTone(hz, 0);
        auto s = render(synth, rate * 2, latency);  // two seconds from the change on
        // Over the second second, one upward zero crossing per period.
        int crossings = upwardZeroCrossings(s, rate, 2 * rate);
        EXPECT_NEAR(crossings, hz, 1.5) << hz;
        float peak = 0;
        for (size_t i = rate; i < s.size(); ++i) peak = std::max(peak, std::fabs(s[i]));
        EXPECT_NEAR(peak, ToneSynth::amplitude, 0.01) << hz;
    }
}

TEST(ToneSynth, SilenceIsSilent) {
    ToneSynth synth(rate, latency);
    synth.setTone(0, 0);
    for (float v : render(synth, rate / 10, 0)) ASSERT_EQ(v, 0.0f);
}

TEST(ToneSynth, EdgesRiseAndFallAlongARaisedCosineWithoutASuddenStep) {
    ToneSynth synth(rate, latency);
    const double hz = 1193182.0 / 1492;
    synth.setTone(hz, 0);
    synth.setTone(0, 50 * ms);
    auto s = render(synth, rate / 10, latency);  // 100 ms from the key down on
    // No sample jumps further than a full-level sine can move in one sample (plus the little
    // the edge itself adds): switching a tone on or off never steps.
    const double steepest = ToneSynth::amplitude * 2 * 3.14159265358979 * hz / rate;
    for (size_t i = 1; i < s.size(); ++i) ASSERT_LE(std::fabs(s[i] - s[i - 1]), steepest * 1.1) << i;
    auto peakIn = [&](double fromMs, double toMs) {
        float peak = 0;
        for (size_t i = static_cast<size_t>(fromMs * rate / 1000); i < static_cast<size_t>(toMs * rate / 1000); ++i)
            peak = std::max(peak, std::fabs(s[i]));
        return peak;
    };
    // The first millisecond is still quiet, the level is full from 5 ms on.
    EXPECT_LT(peakIn(0, 1), 0.1 * ToneSynth::amplitude);
    EXPECT_GT(peakIn(2, 3), 0.2 * ToneSynth::amplitude);
    EXPECT_NEAR(peakIn(6, 45), ToneSynth::amplitude, 0.01);
    // The key up at 50 ms fades over 5 ms and is silent after.
    EXPECT_GT(peakIn(50, 51), 0.8 * ToneSynth::amplitude);
    EXPECT_LT(peakIn(54.5, 55.1), 0.1 * ToneSynth::amplitude);
    EXPECT_EQ(peakIn(56, 100), 0.0f);
}

TEST(ToneSynth, ChangesPlayOneLatencyLaterEachAtItsOwnSample) {
    ToneSynth synth(rate, latency);
    // A 3 ms dot, made and ended between two buffers: it must neither vanish nor move.
    synth.setTone(800, 20 * ms);
    synth.setTone(0, 23 * ms);
    // The buffer starting at wall 25 ms plays what happened from 15 ms on.
    auto s = render(synth, rate / 20, 25 * ms);
    const size_t start = firstSound(s);
    EXPECT_NEAR(static_cast<double>(start), 5.0 * rate / 1000, 3);  // 20 ms is 5 ms into the buffer
    size_t last = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] != 0) last = i;
    // Rising for all of its 3 ms (to 3/5 of the full level), then falling from there: 3 ms more.
    EXPECT_NEAR(static_cast<double>(last - start) * 1000 / rate, 3.0 + 3.0, 0.2);
}

TEST(ToneSynth, FromSidetoneToBurstWithoutGoingSilent) {
    ToneSynth synth(rate, latency);
    synth.setTone(1193182.0 / 1492, 0);
    synth.setTone(1193182.0 / 682, 100 * ms);
    auto s = render(synth, rate / 5, latency);
    // The level stays up across the change and the new pitch follows at once.
    float around = 0;
    for (size_t i = static_cast<size_t>(0.099 * rate); i < static_cast<size_t>(0.101 * rate); ++i)
        around = std::max(around, std::fabs(s[i]));
    EXPECT_GT(around, 0.9 * ToneSynth::amplitude);
    EXPECT_NEAR(upwardZeroCrossings(s, static_cast<size_t>(0.1 * rate), static_cast<size_t>(0.2 * rate)), 175, 1.5);
}
