#include "dsp/tone_detector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {

namespace {

constexpr double minDot = 0.025, maxDot = 0.300;  // 48 WPM to 4 WPM
constexpr double startDot = 0.030;                // wide enough for 40 WPM until the speed is heard
// The running mean is a little shorter than a dot: a dot then reaches the tone's full amplitude,
// so the lengths heard stay true (a filter longer than the dot would lengthen every dot it hears
// and, matched to those, grow on); the price is 0.5 dB of noise.
constexpr double matchedShare = 0.88;
// The top of a mark's envelope stands above the tone by about a noise sigma: its square by this
// many noise powers (measured).
constexpr double peakNoise = 2.0;
// Decimated samples taken at a time: the decimation works on blocks, the rest sample by sample.
constexpr size_t chunk = 4096;

double alpha(double seconds, double rate) { return 1.0 / std::max(1.0, seconds * rate); }

double firstDot(const ToneDetectorSettings& s) {
    return s.bandwidthHz > 0 ? std::clamp(1.0 / s.bandwidthHz, 0.002, maxDot) : startDot;
}

// A fixed bandwidth is the mean's own; one matched to the speed is a little shorter than a dot.
size_t firstLength(const ToneDetectorSettings& s, double rate) {
    return std::max<size_t>(1, size_t(std::lround(firstDot(s) * rate * (s.bandwidthHz > 0 ? 1 : matchedShare))));
}

}  // namespace

ToneDetector::ToneDetector(const ToneDetectorSettings& settings)
    : settings_(settings), decimator_(settings.sampleRate), rate_(decimator_.outputRate()),
      dotSeconds_(firstDot(settings)), dots_(startDot, minDot, maxDot),
      envelope_(rate_, maxDot, firstLength(settings, rate_)),
      floor_(rate_, maxDot, firstLength(settings, rate_), dotSeconds_), slicer_(rate_, firstLength(settings, rate_)) {
    if (settings.toneHz > 0) {
        setTone(settings.toneHz, true);
    } else {
        search_ = std::make_unique<ToneSearch>(rate_);
    }
}

void ToneDetector::reset() {
    decimator_.reset();
    samplesIn_ = 0;
    power_ = 0;
    toneHz_ = reportedToneHz_ = 0;
    toneVersion_ = 0;
    dotSeconds_ = firstDot(settings_);
    dots_.reset();
    envelope_.reset();
    floor_.reset();
    slicer_.reset();
    if (search_) {
        search_->reset();
    } else {
        setTone(settings_.toneHz, true);
    }
}

double ToneDetector::bandwidthHz() const { return rate_ / double(envelope_.length()); }

double ToneDetector::levelDb() const { return 10 * std::log10(std::max(power_, 1e-12)); }

double ToneDetector::snrDb() const {
    const double markLevel = slicer_.markLevel(), noise = floor_.noise();
    if (!floor_.known() || markLevel == 0) return 0;
    // The noise envelope's mean is sigma * sqrt(pi) / 2 (Rayleigh); the top of a mark is the
    // tone's amplitude raised by the noise on it.
    const double sigma2 = 4 * noise * noise / std::numbers::pi;
    const double tone2 = std::max(markLevel * markLevel - peakNoise * sigma2, sigma2 * 1e-2);
    return 10 * std::log10(tone2 / sigma2 * bandwidthHz() / 3000);
}

void ToneDetector::process(const float* samples, size_t count) {
    // The level: the mean square of each block, into a mean of about a second.
    if (count > 0) {
        float sums[4] = {0, 0, 0, 0};
        size_t i = 0;
        for (; i + 4 <= count; i += 4)
            for (size_t k = 0; k < 4; ++k) sums[k] += samples[i + k] * samples[i + k];
        for (; i < count; ++i) sums[0] += samples[i] * samples[i];
        const double mean = (double(sums[0]) + sums[1] + sums[2] + sums[3]) / double(count);
        const double keep = std::pow(1 - alpha(1.0, settings_.sampleRate), double(count));
        power_ = keep * power_ + (1 - keep) * mean;
    }
    float out[chunk];
    for (size_t at = 0; at < count; at += chunk) {
        const size_t made = decimator_.execute(samples + at, std::min(chunk, count - at), out);
        for (size_t i = 0; i < made; ++i) decimated(out[i]);
    }
    samplesIn_ += count;
}

void ToneDetector::decimated(float y) {
    if (search_) {
        const ToneSearch::Retune retune = search_->execute(y);
        if (retune.followedHz) setTone(*retune.followedHz, false);
        if (retune.stationHz) setTone(*retune.stationHz, true);
    }
    if (toneHz_ > 0) detect(y);
}

void ToneDetector::setTone(double hz, bool newStation) {
    toneHz_ = hz;
    envelope_.setTone(hz);
    if (newStation) {
        // Another station: what was learnt of the last one's levels does not hold for it.
        floor_.restart();
        slicer_.restart();
    }
    if (newStation || std::abs(hz - reportedToneHz_) >= 10) {
        reportedToneHz_ = hz;
        ++toneVersion_;
    }
}

void ToneDetector::setFilterLength(size_t length) {
    if (!envelope_.setLength(length)) return;
    floor_.setFilterLength(envelope_.length());
    slicer_.setFilterLength(envelope_.length());
}

void ToneDetector::detect(float y) {
    const double a = envelope_.execute(y);
    const bool look = floor_.execute(a, slicer_.inSettledGap(), slicer_.established(floor_.noise()));
    // Until the floor is known (a third of a second after a tone is set) nothing is decided.
    if (!floor_.known()) return;
    switch (slicer_.execute(a, floor_.noise(), floor_.latelyTop(), look)) {
    case Slicer::Event::markEnded:
        markEnded(double(slicer_.markSamples()));
        break;
    case Slicer::Event::carrier:
        floor_.forgetGaps();
        break;
    case Slicer::Event::none:
        break;
    }
}

void ToneDetector::markEnded(double samples) {
    const double seconds = samples / rate_;
    if (settings_.bandwidthHz > 0) return;
    if (seconds < 0.35 * double(envelope_.length()) / rate_) return;  // a flicker, not a mark
    if (!dots_.execute(seconds)) return;
    dotSeconds_ = dots_.dotSeconds();
    floor_.setDot(dotSeconds_);
    const auto length = size_t(std::lround(dotSeconds_ * rate_ * matchedShare));
    const size_t now = envelope_.length();
    if (std::abs(double(length) - double(now)) > 0.08 * double(now)) setFilterLength(length);
}

}  // namespace dsp
