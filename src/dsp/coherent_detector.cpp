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
    boxSum_ = {0, 0};
    boxKnown_ = false;
    reference_ = {1, 0};
    frequency_ = 0;
    sinceRenormalise_ = 0;
    markInPhase2_ = markQuadrature2_ = 0;
    boxNoise_ = 0;
    amplitude_ = settled_ = 0;
    amplitudeSamples_ = 0;
    inMark_ = false;
    marks_ = 0;
    locked_ = false;
    inPhase_ = 0;
}

void CoherentDetector::setFilterLength(size_t length) {
    if (length == filterLength_) return;
    filterLength_ = length;
    boxKnown_ = false;  // summed afresh at the new centre with the next sample
}

void CoherentDetector::resumBox(const Envelope& envelope) {
    // The box's samples end where the window's centre lies less half a box.
    const size_t delay = filterLength_ > box_ ? (filterLength_ - box_) / 2 : 0;
    boxSum_ = {0, 0};
    for (size_t k = 0; k < box_; ++k) boxSum_ += std::complex<double>(envelope.mixed(delay + k));
    boxKnown_ = true;
    sinceRenormalise_ = 0;
}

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
    setFilterLength(envelope.length());
    if (!boxKnown_ || ++sinceRenormalise_ == 4096) {
        resumBox(envelope);
    } else {
        const size_t delay = filterLength_ > box_ ? (filterLength_ - box_) / 2 : 0;
        boxSum_ += std::complex<double>(envelope.mixed(delay)) - std::complex<double>(envelope.mixed(delay + box_));
    }
    const std::complex<double> r = envelope.mean() * reference_;
    const std::complex<double> b = boxSum_ / double(box_) * reference_;
    inPhase_ = b.real();
    // The window without the box: what it says of the mark is independent of the box's noise.
    const double rest = filterLength_ > box_
        ? (r.real() * double(filterLength_) - inPhase_ * double(box_)) / double(filterLength_ - box_) : r.real();
    double step = frequency_;
    if (markLevel > 0) {
        // The error: the phase's sine weighed by the magnitude, so the gaps' noise pulls little.
        const double error = std::clamp(r.imag() * std::abs(r) / (markLevel * markLevel), -1.0, 1.0);
        const double w = 2 * std::numbers::pi * loopHz / rate_;
        step += 2 * damping * w / detectorGain * error;
        frequency_ += w * w / detectorGain * error;
        judge(r, rest, markLevel);
        const double magnitude = std::abs(r);
        if (magnitude < markOff * markLevel) {
            // In a gap both components of a box are noise.
            const double a = 1.0 / std::max(1.0, noiseSeconds * rate_);
            boxNoise_ += a * (0.5 * std::norm(b) - boxNoise_);
        }
    }
    // The reference turns on by the phase step: e^-j step, to second order.
    reference_ *= std::complex<double>(1 - 0.5 * step * step, -step);
    if (sinceRenormalise_ % 1024 == 0) reference_ /= std::abs(reference_);
}

void CoherentDetector::judge(std::complex<double> r, double rest, double markLevel) {
    const double magnitude = std::abs(r);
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
        const double n = double(++amplitudeSamples_);
        amplitude_ += std::max(1.0 / n, 1.0 / (amplitudeSeconds * rate_)) * (inPhase_ - amplitude_);
        settled_ += std::max(1.0 / n, 1.0 / (settledSeconds * rate_)) * (amplitude_ - settled_);
    }
    const double a = 1.0 / std::max(1.0, lockSeconds * rate_);
    markInPhase2_ += a * (r.real() * r.real() - markInPhase2_);
    markQuadrature2_ += a * (r.imag() * r.imag() - markQuadrature2_);
    // A phase that jumps within a mark (an oscillator keyed afresh, a null of the fading) is no
    // lock even before the mark ends.
    if (locked_ && marks_ >= marksToLock && phaseSpread() > lockOff) locked_ = false;
}

}  // namespace dsp
