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
#include "support/waveform.h"
#include "transmitter/station_run.h"

namespace {

constexpr double rate = 48000;
constexpr double amplitude = 16384;  // half of full scale
constexpr double edgeSeconds = 0.005;
constexpr double samplesPerUs = rate / 1e6;

// The samples of a 16-bit mono PCM file at `rate`; fails the test on any other layout.
std::vector<int16_t> readWav(const std::string& bytes) {
    EXPECT_GE(bytes.size(), 44u);
    const testsupport::Wav w = testsupport::parseWav(bytes);
    EXPECT_EQ(w.riff, "RIFF");
    EXPECT_EQ(w.wave, "WAVEfmt ");
    EXPECT_EQ(w.format, 1u);    // PCM
    EXPECT_EQ(w.channels, 1u);  // mono
    EXPECT_EQ(w.rate, static_cast<uint32_t>(rate));
    EXPECT_EQ(w.bits, 16u);
    EXPECT_EQ(w.data, "data");
    if (bytes.size() >= 44) {
        EXPECT_EQ(w.dataSize, bytes.size() - 44);
    }
    return w.samples;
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

using testsupport::largestStep;
using testsupport::peakIn;

double steepestStep(double hz) { return testsupport::steepestStep(hz, amplitude, edgeSeconds, rate); }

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
