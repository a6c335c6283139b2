// The speaker's sound as a run leaves it in --audio-out: a keyed "e" and the 1750 Hz burst, at the
// pitch the timer's divisor gives, as long as machine time says, and without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "frontends/headless/script.h"
#include "transmitter/station_run.h"

namespace {

constexpr double rate = 48000;
constexpr double amplitude = 16384;  // half of full scale
constexpr double edgeSeconds = 0.005;
constexpr double samplesPerUs = rate / 1e6;

uint32_t le(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

// The samples of a 16-bit mono PCM file at `rate`; fails the test on any other layout.
std::vector<int16_t> readWav(const std::string& bytes) {
    std::vector<int16_t> samples;
    EXPECT_GE(bytes.size(), 44u);
    if (bytes.size() < 44) return samples;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le(bytes, 20, 2), 1u);   // PCM
    EXPECT_EQ(le(bytes, 22, 2), 1u);   // mono
    EXPECT_EQ(le(bytes, 24, 4), static_cast<uint32_t>(rate));
    EXPECT_EQ(le(bytes, 34, 2), 16u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(le(bytes, 40, 4), bytes.size() - 44);
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) samples.push_back(static_cast<int16_t>(le(bytes, i, 2)));
    return samples;
}

// Where the recording is not silent: the first and one past the last sample that is not zero.
struct Sound {
    size_t first = 0, end = 0;
};
Sound heard(const std::vector<int16_t>& s) {
    Sound sound;
    while (sound.first < s.size() && s[sound.first] == 0) ++sound.first;
    sound.end = s.size();
    while (sound.end > sound.first && s[sound.end - 1] == 0) --sound.end;
    return sound;
}

// The pitch over [from, to) from the first and last upward zero crossing, each placed between
// its two samples: precise to a small fraction of a hertz over a tenth of a second.
double pitchHz(const std::vector<int16_t>& s, size_t from, size_t to) {
    double firstAt = -1, lastAt = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = static_cast<double>(i - 1) + double(-s[i - 1]) / (s[i] - s[i - 1]);
            if (firstAt < 0) firstAt = at;
            lastAt = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * rate / (lastAt - firstAt);
}

int peakIn(const std::vector<int16_t>& s, size_t from, size_t to) {
    int peak = 0;
    for (size_t i = from; i < to && i < s.size(); ++i) peak = std::max(peak, std::abs(int{s[i]}));
    return peak;
}

int largestStep(const std::vector<int16_t>& s) {
    int step = 0;
    for (size_t i = 1; i < s.size(); ++i) step = std::max(step, std::abs(s[i] - s[i - 1]));
    return step;
}

// The furthest a full-level sine of hz moves in one sample while its level rides a raised-cosine
// edge of edgeSeconds, plus a step of rounding. Switching the tone hard moves up to the whole level.
double steepestStep(double hz) {
    return amplitude * (2 * std::numbers::pi * hz + std::numbers::pi / (2 * edgeSeconds)) / rate + 1;
}

struct Recorded {
    std::vector<int16_t> samples;
    std::vector<txtest::Level> speaker;  // the SPK lines of the port log
    int64_t endUs = 0;
};

Recorded record(const std::string& script) {
    Recorded r;
    txtest::StationRun station;
    station.run(script, "--audio-out=speaker.wav");
    r.samples = readWav(station.dir.read("speaker.wav"));
    r.speaker = txtest::levels(station.writes, "SPK");
    r.endUs = headless::parseScript(script).endNs / 1000;
    return r;
}

// Checks one stretch of tone of `hz` lasting `lengthUs` from `onUs`, alone in the recording.
void expectOneClickFreeTone(const Recorded& r, double hz, int64_t onUs, int64_t lengthUs) {
    const auto& s = r.samples;
    // The recording lasts as long as the run in machine time, to the sample.
    EXPECT_EQ(s.size(), static_cast<size_t>(r.endUs * static_cast<int64_t>(rate) / 1'000'000));
    const Sound sound = heard(s);
    ASSERT_LT(sound.first, sound.end) << "nothing was heard";
    const size_t edge = static_cast<size_t>(edgeSeconds * rate);
    const size_t perMs = static_cast<size_t>(rate / 1000);
    // The tone starts at the machine time the speaker did and lasts as long, then fades over one
    // edge; the first and last few samples of the edges round to zero, hence a quarter of a ms.
    EXPECT_NEAR(static_cast<double>(sound.first), onUs * samplesPerUs, 0.25 * perMs);
    EXPECT_NEAR(static_cast<double>(sound.end - sound.first) - static_cast<double>(edge),
                lengthUs * samplesPerUs, 0.25 * perMs);
    // Its pitch, between the edges.
    const size_t steadyFrom = sound.first + edge, steadyTo = sound.end - edge;
    ASSERT_GT(steadyTo, steadyFrom + 10 * perMs);
    EXPECT_NEAR(pitchHz(s, steadyFrom, steadyTo), hz, 0.1);
    // Full level between the edges; it swells and fades along them instead of switching.
    EXPECT_NEAR(peakIn(s, steadyFrom, steadyTo), amplitude, 1);
    EXPECT_LT(peakIn(s, sound.first, sound.first + perMs), amplitude / 10);
    EXPECT_GT(peakIn(s, sound.first + edge / 2, sound.first + edge / 2 + perMs), amplitude * 4 / 10);
    EXPECT_LT(peakIn(s, sound.end - perMs, sound.end), amplitude / 10);
    // And no click anywhere: no step steeper than the edge allows at full tone.
    EXPECT_LE(largestStep(s), steepestStep(hz));
}

}  // namespace

TEST(AudioOut, AKeyedEIsOneClickFreeDotOfTheSidetone) {
    const Recorded r = record(txtest::startInMode('1') + "key F6\ntype e@\nwait 1000\n");
    ASSERT_EQ(r.speaker.size(), 2u);
    ASSERT_EQ(r.speaker[0].value, 800);
    ASSERT_EQ(r.speaker[1].value, 0);
    // One unit of 20 counting passes: the dot the keyer keys at the starting unit.
    const int64_t dotUs = txtest::unitsUs(1, 20);
    EXPECT_EQ(r.speaker[1].us - r.speaker[0].us, dotUs);
    expectOneClickFreeTone(r, 1193182.0 / 1492, r.speaker[0].us, dotUs);
}

TEST(AudioOut, TheBurstIsTwoClickFreeSecondsAt1750Hz) {
    const Recorded r = record(txtest::startInMode('1') + "key Shift+F6\nwait 3000\n");
    ASSERT_EQ(r.speaker.size(), 2u);
    ASSERT_EQ(r.speaker[0].value, 1750);
    expectOneClickFreeTone(r, 1193182.0 / 682, r.speaker[0].us, 2'000'000);
}
