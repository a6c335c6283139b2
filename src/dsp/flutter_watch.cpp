#include "dsp/flutter_watch.h"

#include <algorithm>
#include <cmath>

namespace dsp {

namespace {

// Looks every 2 ms at the tone 40 ms before: a 1 Hz Doppler spread keeps 99 % of its coherence
// over that, a 10 Hz one about half (and none over 200 ms).
constexpr double stepSeconds = 0.002, lagSeconds = 0.040;
// Only where both looks stand this many noise means above the noise (the noise's own phase
// would read as flutter), over about this many seconds of marks.
constexpr double strongNoise = 6.0, meanSeconds = 4.0;
// The coherence at which flutter is taken as heard, and given up; and how much of the marks'
// time must have been heard first.
constexpr double flutterBelow = 0.90, steadyAbove = 0.95, heardSeconds = 0.5;
// Over 200 ms flutter has lost all likeness; a station beaten by a weaker one inside the filter
// keeps its share of it (the weaker one's beat averages out): flutter only under farBelow, given
// up over farAbove.
constexpr double farSeconds = 0.200, farBelow = 0.4, farAbove = 0.5;

}  // namespace

FlutterWatch::FlutterWatch(double sampleRate)
    : stepSamples_(std::max<size_t>(1, size_t(std::lround(stepSeconds * sampleRate)))),
      ring_(std::max<size_t>(2, size_t(std::lround(farSeconds / stepSeconds)))),
      lag_(std::max<size_t>(1, size_t(std::lround(lagSeconds / stepSeconds)))),
      keep_(1 - 1 / (meanSeconds / stepSeconds)) {}

void FlutterWatch::reset() {
    sinceStep_ = 0;
    std::fill(ring_.begin(), ring_.end(), std::complex<double>(0, 0));
    at_ = filled_ = 0;
    pair_ = farPair_ = {0, 0};
    strength_ = farStrength_ = weight_ = 0;
    fluttering_ = false;
}

double FlutterWatch::coherence() const {
    if (strength_ <= 0) return 1;
    return std::clamp(std::abs(pair_) / strength_, 0.0, 1.0);
}

double FlutterWatch::farCoherence() const {
    if (farStrength_ <= 0) return 1;
    return std::clamp(std::abs(farPair_) / farStrength_, 0.0, 1.0);
}

void FlutterWatch::step(std::complex<double> z, double noise) {
    const size_t n = ring_.size();
    const std::complex<double> far = ring_[at_], before = ring_[(at_ + n - lag_) % n];
    ring_[at_] = z;
    at_ = (at_ + 1) % n;
    if (filled_ < n) {
        ++filled_;
        return;
    }
    const double floor = strongNoise * noise;
    const double m = std::abs(z), b = std::abs(before), f = std::abs(far);
    if (m <= floor) return;
    // The mean of the pairs' products keeps its length where the tone is steady, whatever the
    // tone's offset turns them by; each pair weighs by its strength, so the quick turns of the
    // phase in a slow fade's deep dips count little.
    if (f > floor) {
        farPair_ = keep_ * farPair_ + (1 - keep_) * z * std::conj(far);
        farStrength_ = keep_ * farStrength_ + (1 - keep_) * m * f;
    }
    if (b <= floor) return;
    pair_ = keep_ * pair_ + (1 - keep_) * z * std::conj(before);
    strength_ = keep_ * strength_ + (1 - keep_) * m * b;
    weight_ += 1;
    const double c = coherence(), cf = farCoherence();
    if (weight_ * stepSeconds >= heardSeconds) {
        if (!fluttering_ && c < flutterBelow && cf < farBelow) fluttering_ = true;
        if (fluttering_ && (c > steadyAbove || cf > farAbove)) fluttering_ = false;
    }
}

}  // namespace dsp
