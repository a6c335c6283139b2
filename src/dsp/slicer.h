// The decision: key down or up from the envelope, with a threshold between the noise floor and
// the signal level that has hysteresis, and a hold as long as a third of the filter so that a
// flicker shorter than anything the filter lets through is ignored. The signal level is the
// recent marks' own, followed up and down within a dot or two so that the threshold rides the
// fades; the threshold is placed from it and the noise's spread. A "mark" longer than any Morse
// sends is given up.
#pragma once

#include <cstddef>
#include <cstdint>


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
    // How much the marks' tops swing from one to the next, in dB: a dB or two on a steady
    // signal, more in a fade.
    double swingDb() const { return swingDb_; }
    // The signal level: the tone's amplitude on the recent marks' tops; 0 before a mark.
    double signal() const { return signal_; }
    // The thresholds the envelope is compared with now, above the noise envelope's mean `noise`:
    // going up, and coming down.
    void thresholds(double noise, double* on, double* off) const;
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

    double rate_;
    size_t length_, firstLength_;
    bool above_ = false;    // the envelope above the threshold (with its hysteresis)
    bool keyDown_ = false;  // the decision: above it, and for longer than the filter spreads
    uint64_t runSamples_ = 0;  // since the envelope last crossed the threshold
    uint64_t clock_ = 0, markStart_ = 0, keyUpAt_ = 0, markSamples_ = 0;
    double signal_ = 0, peak_ = 0;
    double markLevel_ = 0;  // the tops of the marks, for the SNR report
    double lastPeak_ = 0, swingDb_ = 0;  // the last mark's top, and how much the tops swing from mark to mark
    double edgeSpread_ = 0.2;  // how much longer than the key the envelope stays above, in filter lengths
};

}  // namespace dsp
