// The coherent detector on a keyed tone through the envelope's mixer: it holds a steady tone's
// phase through noise and says the marks' in-phase amplitude, and lets go of a tone whose phase
// will not hold still (a fast drift, a flutter, an oscillator keyed afresh at every mark).
#include "dsp/coherent_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/envelope.h"

namespace {

constexpr double kRate = 4000;
constexpr double kTone = 700;
constexpr double kPeak = 0.03;  // the tone's peak: the mixer's amplitude is half of it
constexpr size_t kUnit = 240;   // 20 WPM: 60 ms
constexpr size_t kLength = 211; // the matched filter, a little shorter than a dot
constexpr size_t kBox = 8;      // 2 ms

// "PARIS " as units: positive, a mark that long; negative, a space.
const std::vector<int> kParis = {1, -1, 3, -1, 3, -1, 1, -3, 1, -1, 3, -3, 1, -1, 3, -1, 1, -3, 1, -1, 1, -3, 1, -1, 1, -1, 1, -7};

struct Heard {
    double lockedShare = 0;  // of the samples after the first five seconds
    double amplitude = 0;    // at the end
    double markInPhase = 0;  // the mean in-phase of the boxes well inside marks while locked
};

// "PARIS" keyed for `seconds` at kPeak with white noise of `sigma` a sample; the carrier's phase at
// sample i and in mark m is `phase(i, m)` (the oscillator's own, running on from 0).
Heard hear(double seconds, double sigma, const std::function<double(size_t, int)>& phase, uint32_t seed) {
    std::vector<int> key;
    while (key.size() < size_t(seconds * kRate))
        for (int u : kParis) key.insert(key.end(), size_t(std::abs(u)) * kUnit, u > 0 ? 1 : 0);
    key.resize(size_t(seconds * kRate));
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, sigma);
    dsp::Envelope envelope(kRate, 0.3, kLength);
    envelope.setTone(kTone);
    dsp::CoherentDetector detector(kRate, kBox);
    Heard r;
    size_t locked = 0, counted = 0, inside = 0;
    int mark = -1;
    double markLevel = 0;
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] && (i == 0 || !key[i - 1])) ++mark;
        const double x = key[i] * kPeak * std::sin(phase(i, mark)) + gauss(rng);
        const double e = envelope.execute(float(x));
        // The mark level as the slicer would give it: the envelope's recent tops.
        markLevel = std::max(markLevel * (1 - 1 / kRate), e);
        detector.execute(envelope, markLevel);
        if (i < size_t(5 * kRate)) continue;
        ++counted;
        if (!detector.locked()) continue;
        ++locked;
        // The box is centred where the filter's window is: well inside a mark when the key was
        // down for a whole unit about that centre.
        const size_t centre = i - kLength / 2;
        bool whole = true;
        for (size_t k = centre - kUnit / 4; k <= centre + kUnit / 4; ++k) whole = whole && key[k];
        if (whole) {
            r.markInPhase += detector.inPhase(envelope);
            ++inside;
        }
    }
    r.lockedShare = double(locked) / double(counted);
    r.amplitude = detector.amplitude();
    if (inside) r.markInPhase /= double(inside);
    return r;
}

double running(size_t i, double hz) { return 2 * std::numbers::pi * hz * double(i) / kRate; }

// The noise a sample for a tone `snrDb` over the noise in 3 kHz.
double sigmaAt(double snrDb) { return std::sqrt(kPeak * kPeak / 2 / std::pow(10.0, snrDb / 10) * (kRate / 2) / 3000); }

TEST(CoherentDetector, HoldsASteadyTonesPhaseThroughNoise) {
    for (uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        // The tone 0.5 Hz off the mixer, which the loop follows.
        const Heard r = hear(30, sigmaAt(-8), [](size_t i, int) { return running(i, kTone + 0.5); }, seed);
        EXPECT_GT(r.lockedShare, 0.9);
        EXPECT_NEAR(r.amplitude, kPeak / 2, 0.06 * kPeak / 2);
        // In lock the in-phase of a mark is the tone's whole amplitude: no phase error to speak of.
        EXPECT_NEAR(r.markInPhase, kPeak / 2, 0.06 * kPeak / 2);
    }
}

TEST(CoherentDetector, LetsGoOfAPhaseThatWillNotHold) {
    std::mt19937 jumps(5);
    std::vector<double> markPhase(2000);
    for (double& p : markPhase) p = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(jumps);
    struct Case {
        const char* name;
        std::function<double(size_t, int)> phase;
    };
    const std::vector<Case> cases = {
        // A pitch wandering 6 Hz either way every 3 s, within the filter: faster than the loop
        // follows.
        {"drifting", [](size_t i, int) { return running(i, kTone) + 6 * 3 * std::sin(running(i, 1.0 / 3)); }},
        // A 10 Hz flutter that swings the phase by two radians.
        {"fluttering", [](size_t i, int) { return running(i, kTone) + 2 * std::sin(running(i, 10)); }},
        // An oscillator keyed afresh at each mark.
        {"jumping", [&](size_t i, int m) { return running(i, kTone) + markPhase[size_t(m) % markPhase.size()]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A clear signal: the noise cannot be what keeps the lock away.
        const Heard r = hear(30, sigmaAt(10), c.phase, 3);
        EXPECT_LT(r.lockedShare, 0.05);
    }
    // The same clear signal with a steady phase is held.
    EXPECT_GT(hear(30, sigmaAt(10), [](size_t i, int) { return running(i, kTone); }, 3).lockedShare, 0.95);
}

}  // namespace
