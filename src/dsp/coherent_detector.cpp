#include "dsp/coherent_detector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {

namespace {

// The loop's natural frequency and damping: narrow enough that the noise moves the phase by
// little more than a degree or two, wide enough to follow a slow drift of the tone.
constexpr double loopHz = 0.3, damping = 0.7;
// The loop's error is about this share of the phase error's sine: the marks' share of the time
// and their envelope below the tops the error is scaled by.
constexpr double detectorGain = 0.35;
// A mark begins where the filter's magnitude passes this share of the mark level and ends under
// the second share.
constexpr double markOn = 0.5, markOff = 0.35;
// The lock measures are means over about this many seconds of marks.
constexpr double lockSeconds = 0.8;
// Locked once this many marks are seen with the phase error's spread under lockOn radians;
// unlocked when it grows past lockOff.
constexpr uint32_t marksToLock = 8;
constexpr double lockOn = 0.2, lockOff = 0.3;
// The marks' amplitude is the mean in-phase of the boxes whose window stands above this share
// of the mark level, over about this many seconds of them.
constexpr double amplitudeFrom = 0.7, amplitudeSeconds = 0.5;
// The amplitude is steady while it stays within this share of its mean over about this many
// seconds of marks (the noise moves it by a few per cent).
constexpr double steadyShare = 0.12, settledSeconds = 3;
// The boxes' noise is a mean over about this long of the gaps.
constexpr double noiseSeconds = 0.5;

}  // namespace

CoherentDetector::CoherentDetector(double sampleRate, size_t boxLength)
    : rate_(sampleRate), box_(std::max<size_t>(1, boxLength)) {}

void CoherentDetector::restart() {
    reference_ = {1, 0};
    frequency_ = 0;
    sinceUpdate_ = 0;
    markInPhase2_ = markQuadrature2_ = 0;
    boxNoise_ = 0;
    amplitude_ = settled_ = 0;
    amplitudeSamples_ = 0;
    inMark_ = false;
    marks_ = 0;
    locked_ = false;
}

std::complex<double> CoherentDetector::box(const Envelope& envelope) const {
    // The box's samples end where the window's centre lies less half a box.
    const size_t length = envelope.length();
    const size_t delay = length > box_ ? (length - box_) / 2 : 0;
    std::complex<float> sum{0, 0};
    for (size_t k = 0; k < box_; ++k) sum += envelope.mixed(delay + k);
    return std::complex<double>(sum) / double(box_) * reference_;
}

double CoherentDetector::inPhase(const Envelope& envelope) const { return box(envelope).real(); }

double CoherentDetector::phaseSpread() const {
    if (markInPhase2_ <= 0) return std::numbers::pi;
    // The quadrature energy on the marks less what the noise in the window puts there.
    const double noise = boxNoise_ * double(box_) / double(std::max(filterLength_, box_));
    return std::sqrt(std::max(markQuadrature2_ - noise, 0.0) / markInPhase2_);
}

bool CoherentDetector::steady() const {
    return settled_ > 0 && std::abs(amplitude_ - settled_) < steadyShare * settled_;
}

double CoherentDetector::offsetHz() const { return frequency_ * rate_ / (2 * std::numbers::pi); }

void CoherentDetector::execute(const Envelope& envelope, double markLevel) {
    // The loop and the measures move once a box: the window's mean changes little in between.
    if (++sinceUpdate_ < box_) return;
    sinceUpdate_ = 0;
    filterLength_ = envelope.length();
    const double n = double(box_);
    const std::complex<double> r = envelope.mean() * reference_;
    const std::complex<double> b = box(envelope);
    // The window without the box: what it says of the mark is independent of the box's noise.
    const double rest = filterLength_ > box_
        ? (r.real() * double(filterLength_) - b.real() * n) / double(filterLength_ - box_) : r.real();
    double step = frequency_ * n;
    if (markLevel > 0) {
        // The error: the phase's sine weighed by the magnitude, so the gaps' noise pulls little.
        const double magnitude = std::abs(r);
        const double error = std::clamp(r.imag() * magnitude / (markLevel * markLevel), -1.0, 1.0);
        const double w = 2 * std::numbers::pi * loopHz / rate_;
        step += n * 2 * damping * w / detectorGain * error;
        frequency_ += n * w * w / detectorGain * error;
        judge(r, magnitude, b.real(), rest, markLevel);
        if (magnitude < markOff * markLevel) {
            // In a gap both components of a box are noise.
            boxNoise_ += std::min(1.0, n / (noiseSeconds * rate_)) * (0.5 * std::norm(b) - boxNoise_);
        }
    }
    reference_ *= std::polar(1.0, -step);
}

void CoherentDetector::judge(std::complex<double> r, double magnitude, double inPhase, double rest, double markLevel) {
    if (!inMark_ && magnitude > markOn * markLevel) {
        inMark_ = true;
    }
    if (!inMark_) return;
    if (magnitude < markOff * markLevel) {
        inMark_ = false;
        ++marks_;
        const double spread = phaseSpread();
        if (!locked_ && marks_ >= marksToLock && spread < lockOn) {
            locked_ = true;
            amplitudeSamples_ = 0;
        }
        if (spread > lockOff) locked_ = false;
        return;
    }
    if (rest > amplitudeFrom * markLevel) {
        // Well inside a mark the box lies wholly in it: its in-phase is the amplitude and a
        // noise of its own, which does not choose it (a choice by the whole window would take
        // the boxes whose noise lifted it).
        // Plain means at first (since the lock was won: before it the phase pulled the in-phase
        // down), then means over the last seconds.
        const double boxes = double(++amplitudeSamples_), n = double(box_);
        amplitude_ += std::max(1.0 / boxes, n / (amplitudeSeconds * rate_)) * (inPhase - amplitude_);
        settled_ += std::max(1.0 / boxes, n / (settledSeconds * rate_)) * (amplitude_ - settled_);
    }
    const double a = std::min(1.0, double(box_) / (lockSeconds * rate_));
    markInPhase2_ += a * (r.real() * r.real() - markInPhase2_);
    markQuadrature2_ += a * (r.imag() * r.imag() - markQuadrature2_);
    // A phase that jumps within a mark (an oscillator keyed afresh, a null of the fading) is no
    // lock even before the mark ends.
    if (locked_ && marks_ >= marksToLock && phaseSpread() > lockOff) locked_ = false;
}

}  // namespace dsp
