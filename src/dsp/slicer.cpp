#include "dsp/slicer.h"

#include <algorithm>
#include <cmath>

namespace dsp {

namespace {

// Thresholds. On a steady signal they sit at 0.55 and 0.35 of the way from the noise to the
// signal. When the marks' levels swing from one to the next (a fade), they come down under the
// recent marks' level (to 0.35 and 0.25 of it: a mark 9 dB weaker than the last ones is still
// heard), never lower than the noise's spread allows (a noise envelope exceeds 2.6 times its
// mean about once in two hundred filter lengths, 1.9 times once in twenty).
constexpr double acquireRatio = 3.0;      // a first mark, before a signal level is known
constexpr double onShare = 0.35, offShare = 0.25;
constexpr double onNoise = 2.6, offNoise = 1.9;
constexpr double onFraction = 0.55, offFraction = 0.35;
// The swing of the tops from mark to mark beyond what the noise gives them (about 10 dB times
// the noise over the signal), in dB, at which the thresholds begin to come down and where they
// are all the way down.
constexpr double noiseSwingDb = 10, steadySwingDb = 0.5, fadingSwingDb = 2.0;
constexpr double bridgeShare = 0.3;
// The recent marks' level follows the envelope on the marks, up within a quarter of the filter
// and down within two, so it follows a fade within a dot or two; in the gaps it fades slowly, so
// a station gone quiet stops holding the threshold up while a word space does not lower it.
constexpr double attackShare = 0.25, releaseShare = 2.0, gapFadeSeconds = 3.0;
// A tone of -70 dB full scale (as the mixer's output, half the tone's amplitude) is silence.
constexpr double floorAmplitude = 1.6e-4;
// No Morse mark lasts this long (a dash at 4 WPM is 0.9 s): a carrier, or noise that rose.
constexpr double carrierSeconds = 3.0;
}  // namespace

Slicer::Slicer(double sampleRate, size_t length)
    : rate_(sampleRate), length_(length), firstLength_(length) {}

double Slicer::edgeDelay() const { return edgeSpread_ * double(length_); }

void Slicer::thresholds(double noise, double* on, double* off) const {
    if (established(noise)) {
        const double steadyOn = noise + onFraction * (signal_ - noise), steadyOff = noise + offFraction * (signal_ - noise);
        const double fadingOn = std::min(std::max(noise * onNoise, onShare * signal_), steadyOn);
        const double fadingOff = std::min(std::max(noise * offNoise, offShare * signal_), steadyOff);
        const double excess = swingDb_ - noiseSwingDb * noise / signal_;
        const double w = std::clamp((excess - steadySwingDb) / (fadingSwingDb - steadySwingDb), 0.0, 1.0);
        *on = steadyOn + w * (fadingOn - steadyOn);
        *off = steadyOff + w * (fadingOff - steadyOff);
    } else {
        *on = noise * acquireRatio;
        *off = noise * 2.0;
    }
    *on = std::max(*on, floorAmplitude);
    *off = std::max(*off, floorAmplitude * 0.7);
}

Slicer::Event Slicer::execute(double a, double noise, double latelyTop, bool look) {
    // The signal level is never above what the envelope has lately reached: when the volume
    // drops, or the signal fades faster than the marks can report it, the threshold comes down
    // with the envelope at once.
    signal_ = std::min(signal_, latelyTop);
    double on, off;
    thresholds(noise, &on, &off);
    if (look && established(noise)) {
        // The filter turns each edge into a ramp one length long, entered at on and left at off
        // of the way up: the envelope stays above the thresholds that much longer than the key.
        const double span = std::max(signal_ - noise, 1e-12);
        const double fOn = std::clamp((on - noise) / span, 0.0, 1.0), fOff = std::clamp((off - noise) / span, 0.0, 1.0);
        edgeSpread_ = std::max(0.0, 1 - fOn - fOff) + 0.1;  // shaped edges spread a little more
    }

    ++runSamples_;
    ++clock_;
    // The recent marks' level: with the envelope while the key is down, so that it follows a
    // fade either way; slowly down in the gaps.
    if (!above_) {
        if (a > on) {
            above_ = true;
            runSamples_ = 0;
            if (!established(noise)) signal_ = a;
        } else {
            signal_ -= signal_ / (gapFadeSeconds * rate_);
        }
    } else if (a < off) {
        above_ = false;
        runSamples_ = 0;
    } else {
        peak_ = std::max(peak_, a);
        if (a > signal_) {
            signal_ += std::min(1.0, 1 / (attackShare * double(length_))) * (a - signal_);
        } else if (keyDown_) {
            signal_ += (a - signal_) / (releaseShare * double(length_));
        }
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
        signal_ = markLevel_ = 0;
        keyUpAt_ = clock_;
        return Event::carrier;
    } else if (!above_ && keyDown_ && double(runSamples_) >= bridge) {
        keyDown_ = false;
        keyUpAt_ = clock_;
        markLevel_ += (markLevel_ == 0 ? 1.0 : 0.1) * (peak_ - markLevel_);
        if (lastPeak_ > 0 && peak_ > 0) swingDb_ += 0.15 * (std::abs(20 * std::log10(peak_ / lastPeak_)) - swingDb_);
        lastPeak_ = peak_;
        markSamples_ = clock_ - markStart_;
        return Event::markEnded;
    }
    return Event::none;
}

void Slicer::setFilterLength(size_t length) {
    length_ = length;
}

void Slicer::restart() {
    signal_ = markLevel_ = lastPeak_ = swingDb_ = 0;
    edgeSpread_ = 1 - onFraction - offFraction + 0.1;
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
