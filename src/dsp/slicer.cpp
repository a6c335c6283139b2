#include "dsp/slicer.h"

#include <algorithm>
#include <cmath>

namespace dsp {

namespace {

// Thresholds, as multiples of the noise envelope's mean or as fractions of the way from it to
// the signal's. A noise envelope exceeds 3 times its mean about once in a thousand dot lengths.
constexpr double acquireRatio = 3.0;      // a first mark, before a signal level is known
constexpr double onFraction = 0.55, offFraction = 0.35;
constexpr double minOnRatio = 2.0, minOffRatio = 1.5;
// How much longer than the key the envelope stays above the threshold, in filter lengths: the
// filter turns each edge into a ramp one length long, entered at onFraction and left at
// offFraction of the way up; the shaped edges of real keying add a little (measured: a tenth).
constexpr double edgeSpread = std::max(0.0, 1 - onFraction - offFraction) + 0.1;
constexpr double bridgeShare = 0.3;
// A tone of -70 dB full scale (as the mixer's output, half the tone's amplitude) is silence.
constexpr double floorAmplitude = 1.6e-4;
// No Morse mark lasts this long (a dash at 4 WPM is 0.9 s): a carrier, or noise that rose.
constexpr double carrierSeconds = 3.0;
// The signal level: this percentile of the envelope while the key was down, over the last
// seconds of key-down time (the ramps of the marks lie below it, the noise on the tops about it).
constexpr double topPercentile = 0.7, topSeconds = 0.6;
// In the gaps the signal level fades with this time constant.
constexpr double gapFadeSeconds = 10.0;

}  // namespace

Slicer::Slicer(double sampleRate, size_t length)
    : rate_(sampleRate), gapFade_(1.0 / std::max(1.0, gapFadeSeconds * sampleRate)), length_(length),
      firstLength_(length), tops_(size_t(topSeconds * 1000)) {}

double Slicer::edgeDelay() const { return edgeSpread * double(length_); }

Slicer::Event Slicer::execute(double a, double noise, double latelyTop, bool look) {
    if (look && keyDown_) tops_.add(a);
    // The signal level is never above what the envelope has lately reached: when the volume
    // drops, or the signal fades faster than the marks can report it, the threshold comes down
    // with the envelope at once instead of waiting for marks that no longer reach it.
    signal_ = std::min(signal_, latelyTop);
    const bool isEstablished = established(noise);
    double on, off;
    if (isEstablished) {
        on = std::max(noise + onFraction * (signal_ - noise), noise * minOnRatio);
        off = std::max(noise + offFraction * (signal_ - noise), noise * minOffRatio);
    } else {
        on = noise * acquireRatio;
        off = noise * minOnRatio;
    }
    on = std::max(on, floorAmplitude);
    off = std::max(off, floorAmplitude * 0.7);

    ++runSamples_;
    ++clock_;
    if (!above_) {
        if (a > on) {
            above_ = true;
            runSamples_ = 0;
            if (!isEstablished) signal_ = a;
        } else {
            // In the gaps the signal level fades slowly, so a station that has gone quiet
            // stops holding the threshold up, while a word space does not lower it.
            signal_ -= gapFade_ * signal_;
        }
    } else if (a < off) {
        above_ = false;
        runSamples_ = 0;
    } else {
        peak_ = std::max(peak_, a);
    }
    // The key follows the envelope once it has stayed across the threshold for a third of the
    // filter's length: a dip in a dash or a flicker in a gap that short is noise, since the
    // filter lets no real gap or mark through that short. When the thresholds sit low on the
    // ramps the envelope stays above them longer than the key was down: the key then goes down
    // that much later, so marks and gaps keep their lengths.
    const double bridge = bridgeShare * double(length_);
    if (above_ && !keyDown_ && double(runSamples_) >= bridge + edgeDelay()) {
        keyDown_ = true;
        markStart_ = clock_;
        peak_ = a;
    } else if (keyDown_ && double(clock_ - markStart_) > carrierSeconds * rate_) {
        // Start again from the envelope as it is, which the floor will soon take as the noise.
        keyDown_ = above_ = false;
        signal_ = markLevel_ = peakLevel_ = 0;
        tops_.reset();
        keyUpAt_ = clock_;
        return Event::carrier;
    } else if (!above_ && keyDown_ && double(runSamples_) >= bridge) {
        keyDown_ = false;
        keyUpAt_ = clock_;
        // The signal level is the tone's amplitude: where the filter holds all of it, on the
        // flat tops of the marks, which the upper part of the key-down envelope is. The highest
        // point of each mark, which noise raises, follows a fading signal sooner: the lower of
        // the two holds.
        peakLevel_ += 0.7 * (peak_ - peakLevel_);
        signal_ = tops_.filled() >= 100 ? std::min(tops_.percentile(topPercentile), peakLevel_) : peakLevel_;
        markLevel_ += (markLevel_ == 0 ? 1.0 : 0.1) * (peak_ - markLevel_);
        markSamples_ = clock_ - markStart_;
        return Event::markEnded;
    }
    return Event::none;
}

void Slicer::setFilterLength(size_t length) {
    tops_.shift(10 * std::log10(double(length_) / double(length)));
    length_ = length;
}

void Slicer::restart() {
    signal_ = markLevel_ = peakLevel_ = 0;
    tops_.reset();
    keyDown_ = above_ = false;
    runSamples_ = 0;
}

void Slicer::reset() {
    restart();
    length_ = firstLength_;
    clock_ = markStart_ = keyUpAt_ = markSamples_ = 0;
    peak_ = 0;
}

}  // namespace dsp
