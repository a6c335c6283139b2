// The keying decoder on its own, fed the envelope a matched filter gives a keyed tone: whole
// marks and spaces come out with their edges where the ramps' middles are, through noise and
// fades (flutter too, weighed for it), nothing from noise alone, and every decision within the
// stated delay.
#include "dsp/keying_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace {

using dsp::KeyingDecoder;

constexpr double kRate = 4000;
constexpr size_t kLength = 210;  // the filter: 52 ms, matched to the dot below
constexpr size_t kUnit = 240;    // 20 WPM: 60 ms
constexpr double kNoise = 0.01;  // the noise envelope's mean

// A keying as units: positive, a mark that long; negative, a space. "PARIS " with its gaps.
const std::vector<int> kParis = {1, -1, 3, -1, 3, -1, 1, -3, 1, -1, 3, -3, 1, -1, 3, -1, 1, -3, 1, -1, 1, -3, 1, -1, 1, -1, 1, -7};

struct Signal {
    std::vector<double> envelope;
    std::vector<std::complex<double>> mean;  // the running mean the envelope is the magnitude of
    std::vector<std::pair<int64_t, int64_t>> marks;  // key down and up, in samples
};

// The keying `units` `repeat` times after a second of silence, the tone's level (and phase) at each
// sample from `level`, through a running mean of kLength samples with complex noise whose envelope has
// the mean kNoise.
Signal keyed(const std::vector<int>& units, int repeat, const std::function<std::complex<double>(size_t)>& level,
             uint32_t seed) {
    std::vector<double> key(size_t(kRate), 0.0);
    Signal s;
    for (int r = 0; r < repeat; ++r)
        for (int u : units) {
            const size_t n = size_t(std::abs(u)) * kUnit;
            if (u > 0) s.marks.push_back({int64_t(key.size()), int64_t(key.size() + n)});
            key.insert(key.end(), n, u > 0 ? 1.0 : 0.0);
        }
    key.insert(key.end(), size_t(kRate), 0.0);
    std::mt19937 rng(seed);
    // The mean of kLength samples has sigma / sqrt(kLength) a component; its magnitude (Rayleigh)
    // a mean of sqrt(pi / 2) times that.
    std::normal_distribution<double> gauss(0.0, kNoise * std::sqrt(2 * kLength / std::numbers::pi));
    std::vector<std::complex<double>> x(key.size());
    std::complex<double> window = 0;
    s.envelope.resize(key.size());
    s.mean.resize(key.size());
    for (size_t i = 0; i < key.size(); ++i) {
        x[i] = key[i] * level(i) + std::complex<double>(gauss(rng), gauss(rng));
        window += x[i] - (i >= kLength ? x[i - kLength] : 0.0);
        s.mean[i] = window / double(kLength);
        s.envelope[i] = std::abs(window) / kLength;
    }
    return s;
}

struct Decoded {
    std::vector<std::pair<int64_t, int64_t>> marks;
    int64_t latest = 0;  // the longest an edge came after the envelope it was decided on
};

Decoded decode(KeyingDecoder& d, const std::vector<double>& envelope, double faintestMark = 0, bool flutter = false,
               const std::vector<std::complex<double>>* mean = nullptr, bool fading = false) {
    Decoded out;
    std::vector<KeyingDecoder::Edge> edges;
    int64_t down = 0;
    auto take = [&](int64_t now) {
        for (const KeyingDecoder::Edge& e : edges) {
            out.latest = std::max(out.latest, now - e.at);
            if (e.down) down = e.at;
            else out.marks.push_back({down, e.at});
        }
        edges.clear();
    };
    d.setUnit(double(kUnit) / kRate, kLength);
    d.setFaintestMark(faintestMark);
    d.setFlutter(flutter);
    d.setFading(fading);
    for (size_t i = 0; i < envelope.size(); ++i) {
        d.execute(envelope[i], kNoise, int64_t(i), edges, {}, mean ? (*mean)[i] : std::complex<double>());
        take(int64_t(i));
    }
    d.flush(edges);
    take(int64_t(envelope.size()));
    return out;
}

// The sent marks against those heard: a heard mark matches a sent one when both its edges are
// half a filter late (the ramps' middles) within `tolerance` samples.
struct Match {
    int matched = 0, wrong = 0;  // wrong: sent and not heard, or heard and not sent
};

Match match(const Signal& s, const Decoded& got, int64_t tolerance) {
    Match m;
    std::vector<bool> used(got.marks.size(), false);
    for (auto [from, to] : s.marks) {
        bool found = false;
        for (size_t j = 0; j < got.marks.size() && !found; ++j) {
            if (used[j] || std::abs(got.marks[j].first - from - int64_t(kLength / 2)) > tolerance ||
                std::abs(got.marks[j].second - to - int64_t(kLength / 2)) > tolerance)
                continue;
            used[j] = found = true;
        }
        (found ? m.matched : m.wrong)++;
    }
    for (bool u : used) m.wrong += !u;
    return m;
}

void expectMarks(const Signal& s, const Decoded& got, int64_t tolerance, int wrong = 0) {
    const Match m = match(s, got, tolerance);
    EXPECT_LE(m.wrong, wrong) << m.matched << " of " << s.marks.size() << " matched";
}

TEST(KeyingDecoder, WholeMarksAndSpacesThroughNoise) {
    // The tone over the noise envelope's mean: 30 (a strong signal), 6 and 4 (about 13 and 10 dB
    // in the filter, where a threshold sample by sample starts to split and merge elements).
    struct Case {
        double tone;
        int64_t tolerance;
        int wrong;  // marks lost or made up, of 84, at most
    };
    for (Case c : {Case{0.3, 40, 0}, Case{0.06, 120, 2}, Case{0.04, 120, 12}}) {
        SCOPED_TRACE(c.tone);
        for (uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(seed);
            const Signal s = keyed(kParis, 6, [&](size_t) { return c.tone; }, seed);
            KeyingDecoder d(kRate);
            // The station's level known, as the detector knows it from its last marks.
            expectMarks(s, decode(d, s.envelope, 0.8 * c.tone), c.tolerance, c.wrong);
        }
    }
}

TEST(KeyingDecoder, RidesAFadeAndADipWithinAMark) {
    // A fade of 15 dB and back every two seconds (to 5 times the noise), and a dip to a third for
    // 20 ms in the middle of every mark: each mark whole, where it was.
    const Signal fading = keyed(kParis, 6, [](size_t i) {
        return 0.3 * std::pow(10.0, -0.75 * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / (2 * kRate))));
    }, 4);
    KeyingDecoder a(kRate);
    expectMarks(fading, decode(a, fading.envelope, 0.03), 60, 4);

    std::vector<int64_t> middles;
    const Signal probe = keyed(kParis, 3, [](size_t) { return 1.0; }, 5);
    for (auto [from, to] : probe.marks) middles.push_back((from + to) / 2);
    const Signal dipped = keyed(kParis, 3, [&](size_t i) {
        for (int64_t m : middles)
            if (std::abs(int64_t(i) - m) < 40) return 0.1;
        return 0.3;
    }, 5);
    KeyingDecoder b(kRate);
    expectMarks(dipped, decode(b, dipped.envelope, 0.15), 60);
}

TEST(KeyingDecoder, InAFadeANullWithinADashDoesNotSplitIt) {
    // Through a null the tone's gain passes near zero and comes back the other way round: in the
    // middle of every dash it turns from -0.3 to +0.3 over three units, and the matched filter's
    // mean of both sides there is nothing for most of a unit, as a keyed space gives. From the
    // envelope alone the decoder splits most dashes; told the filter's phase, few.
    std::vector<std::pair<int64_t, int64_t>> dashes;
    const Signal probe = keyed(kParis, 3, [](size_t) { return 1.0; }, 6);
    for (auto [from, to] : probe.marks)
        if (to - from > 2 * int64_t(kUnit)) dashes.push_back({from, to});
    const Signal nulled = keyed(kParis, 3, [&](size_t i) {
        for (auto [from, to] : dashes)
            if (int64_t(i) >= from && int64_t(i) < to)
                return 0.3 * std::clamp((double(i) - 0.5 * double(from + to)) / (1.5 * kUnit), -1.0, 1.0);
        return 0.3;
    }, 6);
    KeyingDecoder told(kRate), alone(kRate);
    const Match whole = match(nulled, decode(told, nulled.envelope, 0.03, false, &nulled.mean, true), int64_t(kLength));
    const Match split = match(nulled, decode(alone, nulled.envelope, 0.03, false, nullptr, true), int64_t(kLength));
    // A split dash is three marks wrong: itself lost, two pieces made up. Of the 18 dashes, 12
    // or more split from the envelope alone; told the phase, a quarter as many marks wrong.
    EXPECT_GE(split.wrong, 3 * 12) << split.matched << " of " << nulled.marks.size() << " matched";
    EXPECT_LE(4 * whole.wrong, split.wrong) << whole.matched << " of " << nulled.marks.size() << " matched";

    // Keyed spaces in the same fade, the phase turning slowly from mark to mark, stay spaces.
    const Signal turning = keyed(kParis, 3, [](size_t i) {
        return 0.2 * std::polar(1.0, 2 * std::numbers::pi * 0.5 * double(i) / kRate);
    }, 7);
    KeyingDecoder d(kRate);
    expectMarks(turning, decode(d, turning.envelope, 0.03, false, &turning.mean, true), 60);
}

// A complex Gaussian gain about 10 Hz wide (three poles at 6 Hz), of mean power 1, as flutter
// gives a tone: the running mean's envelope dips deep a few times a dash.
std::vector<std::complex<double>> flutterGain(uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double a = std::exp(-2 * std::numbers::pi * 6 / kRate);
    std::vector<std::complex<double>> gain;
    std::complex<double> s1 = 0, s2 = 0, s3 = 0;
    double power = 0;
    for (size_t i = 0; i < 40 * size_t(kRate); ++i) {
        s1 = a * s1 + (1 - a) * std::complex<double>(gauss(rng), gauss(rng));
        s2 = a * s2 + (1 - a) * s1;
        s3 = a * s3 + (1 - a) * s2;
        gain.push_back(s3);
        power += std::norm(s3);
    }
    for (auto& g : gain) g /= std::sqrt(power / double(gain.size()));
    return gain;
}

TEST(KeyingDecoder, InFlutterDeepDipsWithinAMarkDoNotBreakIt) {
    // 84 marks a seed, 30 times the noise on average, weighed for flutter: few marks broken, lost
    // or made up (edges within a filter length).
    int heardWrong = 0, steadyWrong = 0;
    for (uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        const std::vector<std::complex<double>> gain = flutterGain(seed);
        const Signal s = keyed(kParis, 6, [&](size_t i) { return 0.3 * gain[i % gain.size()]; }, seed);
        KeyingDecoder fluttering(kRate);
        const Match heard = match(s, decode(fluttering, s.envelope, 0.03, true), int64_t(kLength));
        KeyingDecoder steady(kRate);
        const Match broken = match(s, decode(steady, s.envelope, 0.03), int64_t(kLength));
        EXPECT_LE(heard.wrong, 14) << heard.matched << " of " << s.marks.size() << " matched";
        heardWrong += heard.wrong;
        steadyWrong += broken.wrong;
    }
    // The weighing for steady signals breaks and loses half as many again or more.
    EXPECT_LE(heardWrong, 30);
    EXPECT_GE(2 * steadyWrong, 3 * heardWrong);
}

TEST(KeyingDecoder, NoiseAloneOrBelowTheStationGivesNoMark) {
    KeyingDecoder d(kRate);
    const Signal silence = keyed({-7}, 40, [](size_t) { return 0.0; }, 6);  // 17 s of noise
    EXPECT_TRUE(decode(d, silence.envelope).marks.empty());
    // Words with long silences between them from a station known at 0.05: the noise in the
    // silences, however it peaks, is no mark (of 48 marks, two may be lost or misplaced at this level: four wrong).
    const std::vector<int> words = {1, -1, 3, -1, 1, -21, 3, -1, 1, -1, 3, -21};
    const Signal s = keyed(words, 8, [](size_t) { return 0.05; }, 7);
    KeyingDecoder e(kRate);
    expectMarks(s, decode(e, s.envelope, 0.04), 120, 4);
}

TEST(KeyingDecoder, DecidesWithinItsStatedDelay) {
    const Signal s = keyed(kParis, 4, [](size_t) { return 0.1; }, 8);
    KeyingDecoder d(kRate);
    const Decoded got = decode(d, s.envelope);
    ASSERT_FALSE(got.marks.empty());
    EXPECT_LE(got.latest, d.latency());
    // The same delay whatever the speed from 48 WPM to 7 WPM, and at most 0.6 s.
    for (double dot : {0.025, 0.06, 0.1, 0.17}) {
        SCOPED_TRACE(dot);
        d.setUnit(dot, size_t(0.88 * dot * kRate));
        EXPECT_LE(d.latency(), d.budget());
        EXPECT_GT(d.latency(), d.budget() - 4 * int64_t(kRate / 500));
        EXPECT_LE(double(d.latency()) / kRate, 0.6);
    }
}

}  // namespace

