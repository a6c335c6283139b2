// The decision: key down or up from the envelope, with a threshold between the noise floor and
// the signal level that has hysteresis, and a hold as long as a third of the filter so that a
// flicker shorter than anything the filter lets through is ignored. It learns the signal level
// from the tops of the marks it decides, and gives up a "mark" longer than any Morse sends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/level_histogram.h"

namespace dsp {

class Slicer {
public:
    static constexpr double establishedRatio = 2.5;

    // `sampleRate`: the envelope's; `length`: the filter's length now, in samples.
    Slicer(double sampleRate, size_t length);

    enum class Event { none, markEnded, carrier };
    // Takes the envelope at a sample with the noise floor's `noise` and `latelyTop` (see
    // NoiseFloor); `look`: the floor looked at this sample (the millisecond's cadence).
    // markEnded: the key went up, after a mark of markSamples(); carrier: the key was down too
    // long to be Morse and was let go, the signal level forgotten.
    Event execute(double envelope, double noise, double latelyTop, bool look);

    bool keyDown() const { return keyDown_; }
    // The length of the mark that ended last, in samples.
    uint64_t markSamples() const { return markSamples_; }
    // The signal level: the tone's amplitude on the marks' flat tops; 0 before a mark.
    double signal() const { return signal_; }
    // The tops of the marks followed slowly, for the signal-to-noise report.
    double markLevel() const { return markLevel_; }
    // A signal level establishedRatio times `noise` or more is one: the threshold then lies
    // between the two.
    bool established(double noise) const { return signal_ > noise * establishedRatio; }
    // The key up, and the envelope off the last mark's ramp long enough (two filter lengths)
    // for the envelope of a filter length ago to be noise alone.
    bool inSettledGap() const {
        return !above_ && !keyDown_ && double(clock_ - keyUpAt_) >= 2.0 * double(length_);
    }

    // The filter's length changed (the tops measured move with the noise, the tone's stay).
    void setFilterLength(size_t length);
    // Another station: key up, and the levels learnt afresh.
    void restart();
    // As created.
    void reset();

private:
    double edgeDelay() const;

    double rate_, gapFade_;
    size_t length_, firstLength_;
    LevelHistogram tops_;   // the envelope while the key is down
    bool above_ = false;    // the envelope above the threshold (with its hysteresis)
    bool keyDown_ = false;  // the decision: above it, and for longer than the filter spreads
    uint64_t runSamples_ = 0;  // since the envelope last crossed the threshold
    uint64_t clock_ = 0, markStart_ = 0, keyUpAt_ = 0, markSamples_ = 0;
    double signal_ = 0, peak_ = 0;
    double markLevel_ = 0;  // the tops of the marks, for the SNR report
    double peakLevel_ = 0;  // the same, followed closely
};

}  // namespace dsp
